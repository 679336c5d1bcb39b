// The callers log scanner on any bytes. Input: the local-logon choice, a byte that sizes a small
// read buffer, a byte that chooses the window of days (0 for none, else 1 to 15), then the log.
// The log is scanned through a large buffer, through the small one, and line by line the plain
// way: all three must find and show the same; the last two count the details too, the same in
// both, each record once in the week or left out of it and once by its node. The fast path is also run with each form of the
// bit maps through the small buffer: every vector form must count and take from the buffer
// exactly what the scalar maps do.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "analysis/bit_maps.h"
#include "analysis/day_window.h"
#include "analysis/detail_tally.h"
#include "analysis/fast_scan.h"
#include "analysis/line_scan.h"
#include "analysis/log_scanner.h"
#include "analysis/scan_space.h"
#include "fuzz/fuzz_checks.h"
#include "platform/console.h"
#include "platform/text_input.h"
#include "run/progress_screen.h"
#include "run/settings.h"

namespace {

using namespace korven;

struct ScanResult {
  analysis::HourTally tally;
  analysis::DateRange dates;
  std::array<char, platform::kConsoleRows * (platform::kConsoleColumns + 1)> screen_bytes{};
  std::string_view screen;
  analysis::DetailTally details;
};

analysis::ScanSpace scan_space;

void scan(bool by_lines, std::span<const char> log, char choice, std::uint32_t last_days,
          std::span<char> buffer, ScanResult& result, bool details = false) {
  run::RunSettings settings;
  settings.local_logon_choice.assign({&choice, 1});
  platform::InputStream in;
  platform::open_input_memory(in, log, buffer);
  platform::Console console;
  platform::console_start_in_mode(console, -1, platform::ConsoleMode::kPlain);
  analysis::read_log_header(in, result.dates);
  run::ConsoleProgress progress(console);
  analysis::ScanPlan plan;
  plan.by_lines = by_lines;
  const analysis::ScanChoices choices{run::skips_local_logons(settings), last_days, nullptr,
                                      details ? &result.details : nullptr};
  analysis::scan_callers_log(in, choices, result.tally, result.dates, progress, scan_space, plan);
  platform::close_input(in);
  result.screen = platform::console_screen_text(console, result.screen_bytes);
}

std::array<char, 65536> large_buffer;
std::array<char, 300> small_buffer;
ScanResult large_result;
ScanResult other_result;

void check_same(const ScanResult& a, const ScanResult& b, const char* how) {
  fuzz::check(a.tally.counts == b.tally.counts && a.tally.total == b.tally.total &&
                  a.dates.from_date.view() == b.dates.from_date.view() &&
                  a.dates.to_date.view() == b.dates.to_date.view() &&
                  a.dates.from_date_known == b.dates.from_date_known && a.screen == b.screen,
              how);
}

bool same_details(const analysis::DetailTally& a, const analysis::DetailTally& b) {
  return a.week == b.week && a.left_out_of_week == b.left_out_of_week && a.any_day == b.any_day &&
         a.oldest_day == b.oldest_day && a.newest_day == b.newest_day &&
         a.dated_callers == b.dated_callers && a.recent == b.recent &&
         a.node_callers == b.node_callers && a.higher_node_callers == b.higher_node_callers &&
         a.no_node_callers == b.no_node_callers;
}

// Each record counted once in the week or left out of it, once by its node.
void check_details(const analysis::DetailTally& details, const analysis::HourTally& tally) {
  std::uint64_t in_week = details.left_out_of_week;
  for (const auto& day : details.week) {
    for (const std::uint32_t count : day) in_week += count;
  }
  std::uint64_t on_nodes = details.higher_node_callers + details.no_node_callers;
  for (const std::uint32_t count : details.node_callers) on_nodes += count;
  fuzz::check(in_week == tally.total && on_nodes == tally.total &&
                  details.dated_callers <= tally.total,
              "the details count other records than the chart");
}

struct FormResult {
  analysis::HourTally tally;
  analysis::DateRange dates;
  analysis::ScanStatistics statistics;
};

analysis::FastScanState form_state;
analysis::DayWindow form_window;
FormResult scalar_result;
FormResult vector_result;

void scan_in_form(analysis::MapForm form, std::span<const char> log, bool skip_local_logons,
                  std::uint32_t last_days, std::span<char> buffer, FormResult& result) {
  platform::InputStream in;
  platform::open_input_memory(in, log, buffer);
  analysis::read_log_header(in, result.dates);
  analysis::ScanContext scan{skip_local_logons, true, result.tally, result.dates, nullptr};
  if (last_days > 0) {
    analysis::start_day_window(form_window, last_days);
    scan.days = &form_window;
  }
  form_state = {};
  form_state.form = form;
  analysis::LineBuffer line{};
  analysis::scan_stream(in, scan, form_state, line);
  if (scan.days != nullptr) analysis::finish_day_window(*scan.days, scan.tally, scan.range);
  result.statistics = scan.statistics;
  platform::close_input(in);
}

bool same_counts(const FormResult& a, const FormResult& b) {
  return a.tally.counts == b.tally.counts && a.tally.total == b.tally.total &&
         a.dates.from_date.view() == b.dates.from_date.view() &&
         a.dates.to_date.view() == b.dates.to_date.view() &&
         a.dates.from_date_known == b.dates.from_date_known;
}

// Every vector form against the scalar maps, and the scalar against the whole scan's counts.
void check_forms(std::span<const char> log, char choice, std::uint32_t last_days,
                 std::span<char> buffer) {
  run::RunSettings settings;
  settings.local_logon_choice.assign({&choice, 1});
  const bool skip = run::skips_local_logons(settings);
  scalar_result = {};
  scan_in_form(analysis::MapForm::kPlain, log, skip, last_days, buffer, scalar_result);
  fuzz::check(scalar_result.tally.counts == large_result.tally.counts &&
                  scalar_result.tally.total == large_result.tally.total &&
                  scalar_result.dates.to_date.view() == large_result.dates.to_date.view(),
              "the fast path on scalar maps counts otherwise than the scan");
  for (const analysis::MapForm form : {analysis::MapForm::kNative, analysis::MapForm::kBaseline,
                                       analysis::MapForm::kPortable,
                                       analysis::MapForm::kPortableBaseline}) {
    vector_result = {};
    scan_in_form(form, log, skip, last_days, buffer, vector_result);
    fuzz::check(same_counts(vector_result, scalar_result) &&
                    vector_result.statistics.records_from_buffer ==
                        scalar_result.statistics.records_from_buffer,
                "a vector form of the bit maps scans otherwise than the scalar one");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  char choice = static_cast<char>(data[0]);
  std::size_t small_size = 1 + data[1] % small_buffer.size();
  // 0: the whole log; else a window of so many days.
  std::uint32_t last_days = data[2] % 16;
  std::span<const char> log = fuzz::as_chars(data + 3, size - 3);

  large_result = {};
  scan(false, log, choice, last_days, large_buffer, large_result);
  other_result = {};
  scan(false, log, choice, last_days,
       std::span(small_buffer).first(small_size), other_result, true);
  check_same(large_result, other_result, "the read buffer size changed the scan");
  check_details(other_result.details, other_result.tally);
  const analysis::DetailTally fast_details = other_result.details;
  other_result = {};
  scan(true, log, choice, last_days, large_buffer, other_result, true);
  check_same(large_result, other_result, "the scan differs from the line-by-line scan");
  fuzz::check(same_details(fast_details, other_result.details),
              "the details differ from the line-by-line scan's");
  check_forms(log, choice, last_days, std::span(small_buffer).first(small_size));

  const analysis::HourTally& tally = large_result.tally;
  const analysis::DateRange& dates = large_result.dates;
  std::uint64_t in_hours = 0;
  for (std::uint32_t count : tally.counts) in_hours += count;
  fuzz::check(in_hours <= tally.total, "more callers in the hours than in the total");
  fuzz::check(!fuzz::has_control_byte(dates.from_date.view()) &&
                  !fuzz::has_control_byte(dates.to_date.view()),
              "a control byte in a date");
  for (char c : large_result.screen)
    fuzz::check(c == '\n' || !fuzz::is_control(c), "a control byte on the console");
  return 0;
}
