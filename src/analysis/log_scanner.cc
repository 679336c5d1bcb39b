#include "analysis/log_scanner.h"

#include <optional>
#include <span>
#include <string_view>

#include "analysis/fast_scan.h"
#include "analysis/line_scan.h"
#include "analysis/parallel_scan.h"
#include "analysis/record_rules.h"
#include "analysis/scan_space.h"

namespace korven::analysis {

namespace {

// Points the scan at the window when the choices ask for one.
void start_window(ScanContext& scan, const ScanChoices& choices, DayWindow& window) {
  if (choices.last_days == 0) return;
  start_day_window(window, choices.last_days);
  scan.days = &window;
}

// With a window, the tally and the title's dates are those of its days alone.
void finish_window(const ScanContext& scan) {
  if (scan.days != nullptr) finish_day_window(*scan.days, scan.tally, scan.range);
}

// Points the scan at the details' count when the choices ask for them; under a window, with the
// first of the node days for its days where the nodes are asked for.
void start_details(ScanContext& scan, const ScanChoices& choices, ScanSpace& space) {
  if (choices.details == nullptr) return;
  const std::size_t days =
      scan.days != nullptr && choices.nodes_by_day ? scan.days->days_in_window : 0;
  start_detail_count(space.details, std::span<NodeCounts>(space.node_days).first(days));
  scan.details = &space.details;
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

ScanStatistics scan_callers_log(platform::InputStream& log, const ScanChoices& choices,
                                HourTally& tally, DateRange& range, ProgressSink& progress,
                                ScanSpace& space, const ScanPlan& plan) {
  ScanContext scan{choices.skip_local_logons, !plan.by_lines, tally, range, &progress};
  scan.nodes = choices.nodes;
  start_window(scan, choices, space.last_days);
  start_details(scan, choices, space);
  progress.begin();
  LineBuffer line{};
  if (plan.by_lines) {
    scan_lines(log, scan, line);
  } else {
    const ParallelOutcome outcome = scan_in_parallel(log, scan, space, plan);
    // The ranges' tallies are in the scan's, their details in its details.
    if (scan.details != nullptr && scan.days == nullptr) rebase_detail_count(*scan.details, scan.tally);
    if (outcome == ParallelOutcome::kNotTaken || outcome == ParallelOutcome::kGoOn) {
      FastScanState state{};
      scan_stream(log, scan, state, line);
    }
    show_progress(progress, scan.progress);
  }
  if (scan.details != nullptr && scan.days == nullptr) end_date_stretch(*scan.details, scan.tally);
  finish_window(scan);
  if (scan.details != nullptr) finish_detail_count(*scan.details, scan.days, *choices.details);
  return scan.statistics;
}

}  // namespace korven::analysis
