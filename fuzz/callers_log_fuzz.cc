// The callers log scanner on any bytes. Input: the local-logon choice, a byte that sizes a small
// read buffer, a byte that chooses the window of days (0 for none, else 1 to 15), then the log.
// The log is scanned through a large buffer, through the small one, and line by line the plain
// way: all three must find and show the same.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "analysis/log_scanner.h"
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
};

void scan(bool by_lines, std::span<const char> log, char choice, std::uint32_t last_days,
          std::span<char> buffer, ScanResult& result) {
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
  analysis::scan_callers_log(in, analysis::ScanChoices{run::skips_local_logons(settings), last_days},
                             result.tally, result.dates, progress, plan);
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
       std::span(small_buffer).first(small_size), other_result);
  check_same(large_result, other_result, "the read buffer size changed the scan");
  other_result = {};
  scan(true, log, choice, last_days, large_buffer, other_result);
  check_same(large_result, other_result, "the scan differs from the line-by-line scan");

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
