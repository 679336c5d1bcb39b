// The callers log scanner: counts callers per hour of day and finds the first and last date.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "analysis/progress_line.h"
#include "analysis/tally.h"
#include "platform/read_at.h"
#include "platform/text_input.h"
#include "platform/thread.h"

namespace korven::analysis {

struct NodeList;
struct DetailTally;

// What a scan counts.
struct ScanChoices {
  bool skip_local_logons = false;
  // 0: every record. Else only the records dated (MM/DD/YY or MM-DD-YY, a calendar date) within
  // that many days ending on the newest such date of the log; the title's dates are then the
  // oldest and the newest date counted, blank when none was.
  std::uint32_t last_days = 0;
  // Null: every node. Else only the records of these nodes count (--node); the title's dates
  // stay the log's (or the window's).
  const NodeList* nodes = nullptr;
  // Null: nothing beyond the hours. Else the week, the last days and the nodes of the records
  // counted, into *details (which the scan starts from zero).
  DetailTally* details = nullptr;
  // With details under a window of the last days: whether they count the nodes, from a store of
  // 1 KiB for each of the window's days; false leaves their nodes at zero.
  bool nodes_by_day = true;
};

// Bytes a range's thread of a parallel scan reads at once, and scans where they were read. Against
// 64 KiB chunks 128 KiB ones take 0.96 of the processor time on two cores, 256 KiB ones no less;
// each costs its size in memory on every core (15 ranges: 1.9 MiB of chunks).
inline constexpr std::size_t kRangeChunkBytes = 1 << 17;

using ThreadStart = bool (*)(platform::Thread& thread, platform::ThreadBody body, void* argument);
using ReadAt = std::optional<std::size_t> (*)(const platform::InputStream& in,
                                              std::uint64_t offset, std::span<char> bytes);

// How a scan goes about its work. Every way finds and reports the same; the run takes the
// default, the others are there for tests and benchmarks.
struct ScanPlan {
  // One line read at a time, the plain way: no fast path, no parallel ranges.
  bool by_lines = false;
  // Offsets near which the parallel ranges start, each moved on to the next point that no
  // record spans; empty: ranges chosen by the log's size and the processor's cores.
  std::span<const std::uint64_t> starts_near;
  // The threads that take those ranges in turn; 0: one a range.
  std::size_t threads = 0;
  std::size_t chunk_bytes = kRangeChunkBytes;  // at most kRangeChunkBytes
  // How the ranges' threads are started; when one cannot be, the log is scanned in one thread.
  ThreadStart start_thread = platform::start_thread;
  // How the ranges read the log.
  ReadAt read_at = platform::read_at;
};

// Where the records of a scan were taken from: straight from the input buffer, or by line reads.
struct ScanStatistics {
  std::uint64_t records_from_buffer = 0;
  std::uint64_t records_by_lines = 0;
  std::uint64_t parallel_ranges = 0;  // ranges scanned on threads of their own
};

// Consumes the log's first line; takes the from-date from it when it is the log's header.
void read_log_header(platform::InputStream& log, DateRange& range);

// The scan's working state (analysis/scan_space.h), the caller's: some 9 MiB, too large for a
// stack.
struct ScanSpace;

// Reads the rest of the log into tally and range, reporting each caller number to progress, with
// space as its working state: two scans at once need a space each, and nothing else is shared.
// Returns how the scan went. A read error ends the scan and leaves log.failed set: the tally is
// then of part of the log (as with the header's line, when its read failed).
ScanStatistics scan_callers_log(platform::InputStream& log, const ScanChoices& choices,
                                HourTally& tally, DateRange& range, ProgressSink& progress,
                                ScanSpace& space, const ScanPlan& plan = {});

}  // namespace korven::analysis
