// The scan of a large callers log in ranges on threads of their own, merged into exactly what
// one scan from the start would find and show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "analysis/log_scanner.h"
#include "analysis/record_rules.h"
#include "platform/text_input.h"

namespace korven::analysis {

enum class ParallelOutcome {
  kNotTaken,   // nothing scanned: a small log, a pipe, one core, or a log too odd to split
  kGoOn,       // scanned up to a point no record spans; the log is to be read on from there
  kTextEnded,  // a Ctrl-Z ended the text within the ranges
  kReadFailed,  // a read failed before any Ctrl-Z: log is ended as a read error ends it
};

// Scans log from where it stands, in parallel ranges, into `scan`, when the plan and the log
// allow it. The ranges, more than the threads where the log is long, are taken in turn by the
// threads; the calling thread takes the first and reports the progress of the ranges it takes,
// the others report none. When a thread cannot be started, or a range cannot be read whole (the
// log got shorter, a chunk holds no point to end at), nothing is scanned and kNotTaken is
// returned.
// Its buffers are those of space.
ParallelOutcome scan_in_parallel(platform::InputStream& log, ScanContext& scan, ScanSpace& space,
                                 const ScanPlan& plan);

// A range may end one past the line end of a whole line that holds no Ctrl-Z and no "CALLER #"
// once its CRs are dropped: no record spans that point, and the next line read starts there
// whatever came before. Both give such a point within bytes, or nothing.
// The first one after the first line end in bytes, which may start anywhere in the log.
std::optional<std::size_t> first_range_end(std::span<const char> bytes);
// The last one, where bytes[0] starts a line.
std::optional<std::size_t> last_range_end(std::span<const char> bytes);

}  // namespace korven::analysis
