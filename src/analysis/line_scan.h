// The scan of a stream: line reads the plain way, with the fast path wherever it can go.
#pragma once

#include <array>

#include "analysis/fast_scan.h"
#include "analysis/record_rules.h"
#include "platform/text_input.h"

namespace korven::analysis {

// A line read takes at most kLineLimit characters and leaves room for its terminator.
using LineBuffer = std::array<char, platform::kLineLimit + 1>;

enum class LineStep {
  kEndOfLog,    // nothing more could be read
  kEndedLine,   // the last read delivered a line end
  kInsideLine,  // the last read stopped inside a line (its limit, or the end of the log)
};

// One step of the plain scan: reads a line, and when it begins a record, its called-at line.
LineStep scan_next_line(platform::InputStream& log, ScanContext& scan, LineBuffer& line);

// Scans log to its end, taking the fast path wherever it can. With a console, the latest number
// is handed to it every so often.
void scan_stream(platform::InputStream& log, ScanContext& scan, FastScanState& state,
                 LineBuffer& line);

}  // namespace korven::analysis
