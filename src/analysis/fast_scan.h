// The scanner's fast path: records taken straight from the input's buffered raw bytes, wherever
// that gives exactly what line reads would give.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "analysis/bit_maps.h"
#include "analysis/record_rules.h"
#include "platform/text_input.h"

namespace korven::analysis {

// Where a record's caller number stands in the window it was taken from, from just after
// "CALLER #" to the end of its line's body.
struct KeptNumber {
  std::uint16_t rest;
  std::uint16_t size;
};

// The most records a window holds: each spans its marker and two line ends at least.
inline constexpr std::size_t kMostRecordsInWindow = kMappedBytes / (kCallerMarker.size() + 2) + 1;

// For a scan of bytes held whole in its input's buffer (a range's chunk): how far from their
// start the maps reached without a gap, and whether an irregular byte stood in them. Where they
// reached the end and met none, the bytes hold no Ctrl-Z.
struct MapCoverage {
  const char* begin = nullptr;  // null: not kept
  std::size_t mapped = 0;
  bool gap = false;
  bool irregular = false;
};

// The fast path's working space, kept between its calls within one scan.
struct FastScanState {
  MapCoverage coverage{};
  // Left to the owner's initialization: a value-initialized or static state starts at zero, and
  // the range workers' states in static storage touch no page before their first range.
  ByteMaps maps;
  std::array<KeptNumber, kMostRecordsInWindow> numbers;  // of the records a window took
  std::size_t window_size = kMappedBytes;                  // bytes mapped at once
  MapForm form = MapForm::kBuilt;                          // another only in tests and benchmarks
};

// Scans records in the buffered bytes as far as it plainly can and consumes what it scanned,
// so that the next line read starts where a line read of the plain scan would.
// kInWindow: the scan counts the last days only (scan.days is set); kDetails: the details too
// (scan.details is set).
template <bool kInWindow, bool kDetails>
void scan_buffered(platform::InputStream& log, ScanContext& scan, FastScanState& state);

}  // namespace korven::analysis
