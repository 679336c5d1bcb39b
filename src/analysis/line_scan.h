// The scan of a stream: line reads the plain way, with the fast path wherever it can go.
#pragma once

#include <array>

#include "analysis/fast_scan.h"
#include "analysis/record_rules.h"
#include "platform/text_input.h"

namespace korven::analysis {

// A line read takes at most kLineLimit characters and leaves room for its terminator.
using LineBuffer = std::array<char, platform::kLineLimit + 1>;

// Scans log to its end, taking the fast path wherever it can. With a progress sink, the latest
// number is handed to it every so often.
void scan_stream(platform::InputStream& log, ScanContext& scan, FastScanState& state,
                 LineBuffer& line);

// Scans log to its end the plain way, one line read at a time.
void scan_lines(platform::InputStream& log, ScanContext& scan, LineBuffer& line);

}  // namespace korven::analysis
