#include "analysis/log_scanner.h"

#include <optional>
#include <string_view>

#include "analysis/fast_scan.h"
#include "analysis/line_scan.h"
#include "analysis/parallel_scan.h"
#include "analysis/record_rules.h"

namespace korven::analysis {

namespace {

// The window of the last days, in static storage: it is too large for a stack.
DayWindow last_days_window;

// Points the scan at the window when the choices ask for one.
void start_window(ScanContext& scan, const ScanChoices& choices) {
  if (choices.last_days == 0) return;
  start_day_window(last_days_window, choices.last_days);
  scan.days = &last_days_window;
}

// With a window, the tally and the title's dates are those of its days alone.
void finish_window(const ScanContext& scan) {
  if (scan.days != nullptr) finish_day_window(*scan.days, scan.tally, scan.range);
}

void scan_with_plan(platform::InputStream& log, ScanChoices choices, HourTally& tally,
                    DateRange& range, platform::Console& console, ScanStatistics& statistics,
                    const ParallelPlan& plan) {
  ScanContext scan{choices.skip_local_logons, true, tally, range, &console};
  start_window(scan, choices);
  start_progress_line(console);
  if (scan_in_parallel(log, scan, plan) != ParallelOutcome::kTextEnded) {
    FastScanState state;
    LineBuffer line{};
    scan_stream(log, scan, state, line);
  }
  show_progress(console, scan.progress);
  finish_window(scan);
  statistics = scan.statistics;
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

void scan_callers_log_by_lines(platform::InputStream& log, ScanChoices choices,
                               HourTally& tally, DateRange& range, platform::Console& console,
                               ScanStatistics& statistics) {
  ScanContext scan{choices.skip_local_logons, false, tally, range, &console};
  start_window(scan, choices);
  LineBuffer line{};
  start_progress_line(console);
  scan_lines(log, scan, line);
  finish_window(scan);
  statistics = scan.statistics;
}

void scan_callers_log_by_lines(platform::InputStream& log, ScanChoices choices,
                               HourTally& tally, DateRange& range, platform::Console& console) {
  ScanStatistics statistics;
  scan_callers_log_by_lines(log, choices, tally, range, console, statistics);
}

void scan_callers_log(platform::InputStream& log, ScanChoices choices, HourTally& tally,
                      DateRange& range, platform::Console& console, ScanStatistics& statistics) {
  scan_with_plan(log, choices, tally, range, console, statistics, ParallelPlan{});
}

void scan_callers_log(platform::InputStream& log, ScanChoices choices, HourTally& tally,
                      DateRange& range, platform::Console& console) {
  ScanStatistics statistics;
  scan_callers_log(log, choices, tally, range, console, statistics);
}

void scan_callers_log_in_ranges(platform::InputStream& log, ScanChoices choices,
                                HourTally& tally, DateRange& range, platform::Console& console,
                                ScanStatistics& statistics,
                                std::span<const std::uint64_t> starts_near,
                                std::size_t chunk_bytes) {
  scan_with_plan(log, choices, tally, range, console, statistics,
                 ParallelPlan{starts_near, chunk_bytes});
}

}  // namespace korven::analysis
