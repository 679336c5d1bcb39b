#include "analysis/log_scanner.h"

#include <array>
#include <optional>
#include <string_view>

#include "analysis/fast_scan.h"
#include "analysis/record_rules.h"

namespace korven::analysis {

namespace {

// A line read takes at most kLineLimit characters and leaves room for its terminator.
using LineBuffer = std::array<char, platform::kLineLimit + 1>;

// Steps of the scan between two looks at the console. A step reads at most one buffer of the
// input, so records far apart still let the latest number show soon; on a log whose every line
// stops the fast path, the look costs little beside 64 line reads.
constexpr unsigned kStepsPerProgressCheck = 64;

enum class LineStep {
  kEndOfLog,    // nothing more could be read
  kEndedLine,   // the last read delivered a line end
  kInsideLine,  // the last read stopped inside a line (its limit, or the end of the log)
};

LineStep step_of(std::string_view text) {
  return !text.empty() && text.back() == '\n' ? LineStep::kEndedLine : LineStep::kInsideLine;
}

// One step of the plain scan: reads a line, and when it begins a record, its called-at line.
LineStep scan_next_line(platform::InputStream& log, ScanContext& scan, LineBuffer& line) {
  const std::optional<std::size_t> length = platform::read_line(log, line, line.size());
  if (!length) return LineStep::kEndOfLog;
  std::string_view text(line.data(), *length);
  const std::size_t marker = text.find(kCallerMarker);
  if (marker == std::string_view::npos) return step_of(text);
  begin_record(scan, body_of(text), marker, line.data() + line.size());
  // When the log ends here the buffer still holds the record's first line, which then stands in
  // for the called-at line.
  if (const std::optional<std::size_t> next = platform::read_line(log, line, line.size())) {
    text = std::string_view(line.data(), *next);
  }
  const std::string_view body = body_of(text);
  finish_record(scan, body, find_called_at_markers(body));
  ++scan.statistics.records_by_lines;
  return step_of(text);
}

}  // namespace

void read_log_header(platform::InputStream& log, DateRange& range) {
  LineBuffer line{};
  const std::optional<std::size_t> length = platform::read_line(log, line, line.size());
  if (!length) return;
  const std::string_view body = body_of(std::string_view(line.data(), *length));
  const std::size_t on = body.find(kOnMarker);
  if (on == std::string_view::npos || body.find(kHeaderMarker) == std::string_view::npos) return;
  copy_date(body, on + kOnMarker.size(), range.from_date);
  range.from_date_known = true;
}

void scan_callers_log_by_lines(platform::InputStream& log, bool skip_local_logons,
                               HourTally& tally, DateRange& range, platform::Console& console,
                               ScanStatistics& statistics) {
  ScanContext scan{skip_local_logons, false, tally, range, console};
  LineBuffer line{};
  start_progress_line(console);
  while (scan_next_line(log, scan, line) != LineStep::kEndOfLog) {
  }
  statistics = scan.statistics;
}

void scan_callers_log_by_lines(platform::InputStream& log, bool skip_local_logons,
                               HourTally& tally, DateRange& range, platform::Console& console) {
  ScanStatistics statistics;
  scan_callers_log_by_lines(log, skip_local_logons, tally, range, console, statistics);
}

void scan_callers_log(platform::InputStream& log, bool skip_local_logons, HourTally& tally,
                      DateRange& range, platform::Console& console, ScanStatistics& statistics) {
  ScanContext scan{skip_local_logons, true, tally, range, console};
  FastScanState state;
  LineBuffer line{};
  start_progress_line(console);
  // After a read that stopped inside a line the fast path waits for a line end, so that a very
  // long line is not mapped again and again.
  bool try_fast = true;
  for (unsigned steps = 1;; ++steps) {
    if (try_fast) scan_buffered(log, scan, state);
    if (steps % kStepsPerProgressCheck == 0) keep_progress_moving(console, scan.progress);
    const LineStep step = scan_next_line(log, scan, line);
    if (step == LineStep::kEndOfLog) break;
    try_fast = step == LineStep::kEndedLine;
  }
  show_progress(console, scan.progress);
  statistics = scan.statistics;
}

void scan_callers_log(platform::InputStream& log, bool skip_local_logons, HourTally& tally,
                      DateRange& range, platform::Console& console) {
  ScanStatistics statistics;
  scan_callers_log(log, skip_local_logons, tally, range, console, statistics);
}

}  // namespace korven::analysis
