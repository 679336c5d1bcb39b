// Measures the callers log scanner on a large log, such as one that generate_log writes.
//
//   scan_bench scan LOG [by-lines]   scans LOG the way the run does and prints the time, the
//                                    counts and the memory; "by-lines" uses the plain
//                                    line-by-line scan
//
// SCAN_BUFFER sets the bytes of the input buffer (1 MiB by default); SCAN_DAYS counts only the
// records of that many last days, as --days does.
//
// Compare the scan with `grep -c 'CALLER #' LOG` and `wc -l LOG` on the same warm file.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "analysis/log_scanner.h"
#include "analysis/scan_space.h"
#include "platform/console.h"
#include "platform/text_input.h"
#include "run/progress_screen.h"
#include "run/settings.h"

namespace {

int scan(const char* path, bool by_lines, std::size_t buffer_size, std::uint32_t last_days) {
  using namespace korven;
  static char buffer[1 << 24];
  static platform::InputStream log;
  if (!platform::open_input_file(log, path, std::span<char>(buffer, std::min(buffer_size, sizeof buffer)))) {
    std::fprintf(stderr, "cannot open %s\n", path);
    return 1;
  }
  static platform::Console console;
  platform::console_start_in_mode(console, -1, platform::ConsoleMode::kPlain);
  static run::RunSettings settings;
  settings.local_logon_choice.assign("N");
  static analysis::HourTally tally;
  static analysis::DateRange range;
  static analysis::ScanSpace scan_space;
  const analysis::ScanChoices choices{run::skips_local_logons(settings), last_days};
  auto begin = std::chrono::steady_clock::now();
  analysis::read_log_header(log, range);
  run::ConsoleProgress progress(console);
  analysis::ScanPlan plan;
  plan.by_lines = by_lines;
  analysis::scan_callers_log(log, choices, tally, range, progress, scan_space, plan);
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  platform::close_input(log);
  std::printf("%s scan: %.3f s, total %u, from %.*s to %.*s\n", by_lines ? "by-lines" : "fast",
              seconds, tally.total, static_cast<int>(range.from_date.length),
              range.from_date.c_str(), static_cast<int>(range.to_date.length),
              range.to_date.c_str());
  for (unsigned hour = 0; hour < 24; ++hour) std::printf(" %u", tally.counts[hour]);
  std::printf("\n");
  // Peak and current resident memory, to see that nothing grows with the log.
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "VmHWM", 5) == 0 || std::strncmp(line, "RssAnon", 7) == 0 ||
          std::strncmp(line, "RssFile", 7) == 0) {
        std::fputs(line, stdout);
      }
    }
    std::fclose(status);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "scan") == 0) {
    const bool by_lines = argc >= 4 && std::strcmp(argv[3], "by-lines") == 0;
    const char* size = std::getenv("SCAN_BUFFER");
    const char* days = std::getenv("SCAN_DAYS");
    return scan(argv[2], by_lines, size != nullptr ? std::strtoul(size, nullptr, 10) : 1 << 20,
                days != nullptr ? static_cast<std::uint32_t>(std::strtoul(days, nullptr, 10)) : 0);
  }
  std::fprintf(stderr, "usage: scan_bench scan LOG [by-lines]\n");
  return 2;
}
