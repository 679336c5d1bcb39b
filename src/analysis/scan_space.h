// The working state of a callers log scan: the window of the last days and the parallel ranges'
// buffers. Its owner passes it to scan_callers_log; two scans at once need one each. Every field
// starts at zero, so that one in static storage takes no room in the program file; it is too
// large for a stack.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "analysis/day_window.h"
#include "analysis/detail_count.h"
#include "analysis/fast_scan.h"
#include "analysis/line_scan.h"
#include "analysis/log_scanner.h"
#include "analysis/progress_line.h"
#include "analysis/record_rules.h"
#include "analysis/tally.h"

namespace korven::analysis {

// The most threads of a parallel scan, and the most ranges they take in turn: more ranges than
// threads, so that a thread that is done early takes another. A range's result and its details
// are small; its window of the last days is not (room for kMaxDays days), so under a window each
// thread takes one range.
inline constexpr unsigned kMostRangeThreads = 16;
inline constexpr unsigned kMostRanges = 64;
// Bytes looked at for a range's start or the last range's end; a log whose lines all hold
// "CALLER #" over that stretch is scanned the one way.
inline constexpr std::size_t kProbeBytes = 64 << 10;

// The buffers of one thread of a parallel scan.
struct RangeWorker {
  std::array<char, kRangeChunkBytes> chunk;
  FastScanState state;
  LineBuffer line;
};

// What one range of a parallel scan found.
struct RangeResult {
  HourTally tally;
  DateRange range;
  ProgressField progress;
  ScanStatistics statistics;
  bool text_ended;   // a Ctrl-Z stood in the range
  bool read_failed;  // a read error ended the range (a later range scans on all the same)
  bool failed;       // a short read, or a chunk without a point to end at
};

struct ScanSpace {
  DayWindow last_days;  // with a window of the last days, the scan's
  std::array<RangeWorker, kMostRangeThreads> workers;
  std::array<RangeResult, kMostRanges> results;
  // With a window of the last days, each range's own.
  std::array<DayWindow, kMostRangeThreads> range_windows;
  std::array<char, kProbeBytes> probe;
  // With the details, the scan's and each range's; under a window of the last days, the nodes of
  // its days: the scan's first, then each range's.
  DetailCount details;
  std::array<DetailCount, kMostRanges> range_details;
  NodeDayStore node_days;
};

}  // namespace korven::analysis
