#include "analysis/log_scanner.h"

#include <optional>
#include <string_view>

#include "analysis/fast_scan.h"
#include "analysis/line_scan.h"
#include "analysis/parallel_scan.h"
#include "analysis/record_rules.h"

namespace korven::analysis {

namespace {

void scan_with_plan(platform::InputStream& log, bool skip_local_logons, HourTally& tally,
                    DateRange& range, platform::Console& console, ScanStatistics& statistics,
                    const ParallelPlan& plan) {
  ScanContext scan{skip_local_logons, true, tally, range, &console};
  start_progress_line(console);
  if (scan_in_parallel(log, scan, plan) != ParallelOutcome::kTextEnded) {
    FastScanState state;
    LineBuffer line{};
    scan_stream(log, scan, state, line);
  }
  show_progress(console, scan.progress);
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

void scan_callers_log_by_lines(platform::InputStream& log, bool skip_local_logons,
                               HourTally& tally, DateRange& range, platform::Console& console,
                               ScanStatistics& statistics) {
  ScanContext scan{skip_local_logons, false, tally, range, &console};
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
  scan_with_plan(log, skip_local_logons, tally, range, console, statistics, ParallelPlan{});
}

void scan_callers_log(platform::InputStream& log, bool skip_local_logons, HourTally& tally,
                      DateRange& range, platform::Console& console) {
  ScanStatistics statistics;
  scan_callers_log(log, skip_local_logons, tally, range, console, statistics);
}

void scan_callers_log_in_ranges(platform::InputStream& log, bool skip_local_logons,
                                HourTally& tally, DateRange& range, platform::Console& console,
                                ScanStatistics& statistics,
                                std::span<const std::uint64_t> starts_near,
                                std::size_t chunk_bytes) {
  scan_with_plan(log, skip_local_logons, tally, range, console, statistics,
                 ParallelPlan{starts_near, chunk_bytes});
}

}  // namespace korven::analysis
