// Measures the callers log scanner on a large generated log.
//
//   scan_bench generate LOG [RECORDS [SEED]]   writes a realistic log (CR LF, 6,000,000 records
//                                              by default, about 1 GB)
//   scan_bench scan LOG [by-lines]             scans it the way the run does and prints the time;
//                                              "by-lines" uses the plain line-by-line scan
//
// Compare the scan with `grep -c 'CALLER #' LOG` and `wc -l LOG` on the same warm file.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "analysis/log_scanner.h"
#include "platform/console.h"
#include "platform/text_input.h"
#include "run/settings.h"

namespace {

struct Random {
  std::uint64_t state;
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
};

// Callers per hour on a busy evening board, relative.
constexpr unsigned kHourWeights[24] = {6, 4, 3, 2, 1, 1, 1, 2, 3, 4, 5, 6,
                                       7, 7, 8, 9, 11, 14, 17, 20, 22, 21, 16, 10};

constexpr const char* kNames[] = {"Jane Roe",    "John Doe",      "Mary Major", "Richard Miles",
                                  "Ann Example", "Bob Q Public",  "Carl Tester", "Dee Sample",
                                  "Ed Placeholder", "Fay Unknown"};

constexpr const char* kActivities[] = {
    "   Read messages in conference 3",
    "   Downloaded: GAMES42.ZIP (301,224 bytes) via Zmodem",
    "   Uploaded: NEWUTIL.ARJ (88,110 bytes) credited 3x",
    "   Opened door: Trade Wars at 14:22",
    "   Posted message 1,204 to All in General",
    "   Paged sysop, no answer",
    "   Changed terminal emulation to ANSI",
    "   Time limit reached, logged off"};

unsigned weighted_hour(Random& random) {
  unsigned sum = 0;
  for (unsigned weight : kHourWeights) sum += weight;
  unsigned pick = random.below(sum);
  for (unsigned hour = 0; hour < 24; ++hour) {
    if (pick < kHourWeights[hour]) return hour;
    pick -= kHourWeights[hour];
  }
  return 23;
}

int generate(const char* path, unsigned long records, std::uint64_t seed) {
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    std::perror(path);
    return 1;
  }
  static char buffer[1 << 20];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  Random random{seed};
  std::fputs(">>> This callers log was started at 09:00:00 on 03/01/94\r\n", out);
  unsigned day = 1, month = 3, year = 94;
  for (unsigned long record = 0; record < records; ++record) {
    if (record % 2000 == 1999 && ++day > 28) {
      day = 1;
      if (++month > 12) {
        month = 1;
        year = (year + 1) % 100;
      }
    }
    std::fprintf(out, "CALLER # %lu\r\n", 1041 + record);
    unsigned hour = weighted_hour(random);
    unsigned kind = random.below(100);
    const char* name = kNames[random.below(10)];
    if (kind == 0) {  // not usable: no node
      std::fprintf(out, "%s called at %02u:%02u:%02u on %02u/%02u/%02u, carrier lost\r\n", name,
                   hour, random.below(60), random.below(60), month, day, year);
    } else if (kind <= 5) {
      std::fprintf(out, "Sysop called at %02u:%02u:%02u on %02u/%02u/%02u using Node 1 LOCAL LOG ON\r\n",
                   hour, random.below(60), random.below(60), month, day, year);
    } else {
      std::fprintf(out, "%s called at %02u:%02u:%02u on %02u/%02u/%02u using Node %u\r\n", name,
                   hour, random.below(60), random.below(60), month, day, year,
                   1 + random.below(4));
    }
    for (unsigned activity = random.below(6); activity > 0; --activity) {
      std::fprintf(out, "%s\r\n", kActivities[random.below(8)]);
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

int scan(const char* path, bool by_lines, std::size_t buffer_size) {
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
  auto begin = std::chrono::steady_clock::now();
  analysis::read_log_header(log, range);
  if (by_lines) {
    analysis::scan_callers_log_by_lines(log, run::skips_local_logons(settings), tally, range,
                                        console);
  } else {
    analysis::scan_callers_log(log, run::skips_local_logons(settings), tally, range, console);
  }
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
  if (argc >= 3 && std::strcmp(argv[1], "generate") == 0) {
    unsigned long records = argc >= 4 ? std::strtoul(argv[3], nullptr, 10) : 6000000UL;
    std::uint64_t seed = argc >= 5 ? std::strtoull(argv[4], nullptr, 10) : 1994;
    return generate(argv[2], records, seed);
  }
  if (argc >= 3 && std::strcmp(argv[1], "scan") == 0) {
    const bool by_lines = argc >= 4 && std::strcmp(argv[3], "by-lines") == 0;
    const char* size = std::getenv("SCAN_BUFFER");  // bytes of the input buffer, 1 MiB by default
    return scan(argv[2], by_lines, size != nullptr ? std::strtoul(size, nullptr, 10) : 1 << 20);
  }
  std::fprintf(stderr, "usage: scan_bench generate LOG [RECORDS [SEED]] | scan LOG [by-lines]\n");
  return 2;
}
