// The scan of a large callers log in ranges on threads of their own, merged into exactly what
// one scan from the start would find and show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "analysis/progress_line.h"
#include "analysis/record_rules.h"
#include "platform/text_input.h"

namespace korven::analysis {

// Bytes a range's thread reads at once.
inline constexpr std::size_t kRangeChunkBytes = 1 << 16;

struct ParallelPlan {
  // Offsets near which ranges start, each moved on to the next point that no record spans;
  // empty: ranges chosen by the log's size and the processor's cores.
  std::span<const std::uint64_t> starts_near;
  std::size_t chunk_bytes = kRangeChunkBytes;  // at most kRangeChunkBytes
};

enum class ParallelOutcome {
  kNotTaken,   // nothing scanned: a small log, a pipe, one core, or a log too odd to split
  kGoOn,       // scanned up to a point no record spans; the log is to be read on from there
  kTextEnded,  // a Ctrl-Z ended the text within the ranges
};

// Scans log from where it stands, in parallel ranges, into `scan`, when the plan and the log
// allow it. The first range is scanned on the calling thread, showing its progress on the
// console; the others, on threads of their own, do not touch it.
ParallelOutcome scan_in_parallel(platform::InputStream& log, ScanContext& scan,
                                 const ParallelPlan& plan);

// A range may end one past the line end of a whole line that holds no Ctrl-Z and no "CALLER #"
// once its CRs are dropped: no record spans that point, and the next line read starts there
// whatever came before. Both give such a point within bytes, or nothing.
// The first one after the first line end in bytes, which may start anywhere in the log.
std::optional<std::size_t> first_range_end(std::span<const char> bytes);
// The last one, where bytes[0] starts a line.
std::optional<std::size_t> last_range_end(std::span<const char> bytes);

}  // namespace korven::analysis
