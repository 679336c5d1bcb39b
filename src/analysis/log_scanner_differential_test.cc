// The fast scan against the plain line-by-line scan, on generated logs full of the things that
// could tell them apart: CR bytes anywhere, Ctrl-Z, NUL bytes, lines around the 256-character
// limit, markers across piece and buffer boundaries, records cut off by the end of the log.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "analysis/log_scanner.h"
#include "tests/support/log_scan.h"

namespace korven::analysis {
namespace {

constexpr std::array<bool, 2> kSkipLocalLogons = {true, false};

constexpr std::array<std::size_t, 16> kBufferSizes = {1,   2,   3,    7,    8,    16,   17,    64,
                                                      255, 256, 257, 258, 300, 1000, 4096, 65536};

TEST(LogScannerDifferential, SmallLogsFullOfTraps) {
  ScanStatistics fast_records;
  for (unsigned seed = 0; seed < 3000; ++seed) {
    LogGenerator generator(seed, seed % 3 == 0 ? 5 : 30);
    const std::string log = generator.make(seed % 25);
    const bool skip = kSkipLocalLogons[seed % kSkipLocalLogons.size()];
    // The plain scan counts the details, the fast one every other time: asked for or not, the
    // rest is the same.
    const ScanOutcome plain = scan_log(log, skip, ScanPath::kByLines, 4096, 0, nullptr, true);
    const std::size_t buffer_size = kBufferSizes[(seed / 4) % kBufferSizes.size()];
    const ScanOutcome fast =
        scan_log(log, skip, ScanPath::kFast, buffer_size, 0, nullptr, seed % 2 == 0);
    expect_same(fast, plain,
                "seed " + std::to_string(seed) + ", buffer " + std::to_string(buffer_size));
    if (::testing::Test::HasFailure()) return;  // one seed's report is enough
    if (buffer_size >= 1000) {
      fast_records.records_from_buffer += fast.statistics.records_from_buffer;
      fast_records.records_by_lines += fast.statistics.records_by_lines;
    }
  }
  // Through buffers that hold a few records the fast path must take a good share of them even
  // among these traps (a quarter, as generated), or this test compares the plain scan with
  // itself.
  EXPECT_GT(6 * fast_records.records_from_buffer,
            fast_records.records_from_buffer + fast_records.records_by_lines);
}

TEST(LogScannerDifferential, PlainScanDoesNotDependOnTheBuffer) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    LogGenerator generator(seed, 30);
    const std::string log = generator.make(10);
    const ScanOutcome reference = scan_log(log, true, ScanPath::kByLines, 4096);
    for (std::size_t buffer_size : {std::size_t{1}, std::size_t{7}, std::size_t{300}}) {
      expect_same(scan_log(log, true, ScanPath::kByLines, buffer_size), reference,
                  "seed " + std::to_string(seed) + ", buffer " + std::to_string(buffer_size));
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// Logs of a few hundred kilobytes: many buffer refills and search windows, mostly plain records
// with an occasional trap, so that the fast path does most of the work.
TEST(LogScannerDifferential, LargeLogsAcrossBufferAndWindowBoundaries) {
  for (unsigned seed = 0; seed < 12; ++seed) {
    LogGenerator generator(1000 + seed, seed % 4 == 0 ? 0 : 1);
    const std::string log = generator.make(4000);
    const bool skip = kSkipLocalLogons[seed % kSkipLocalLogons.size()];
    const ScanOutcome plain = scan_log(log, skip, ScanPath::kByLines, 4096, 0, nullptr, true);
    for (std::size_t buffer_size : {std::size_t{1000}, std::size_t{4096}, std::size_t{65536},
                                    std::size_t{70001}, std::size_t{1} << 20}) {
      const ScanOutcome fast =
          scan_log(log, skip, ScanPath::kFast, buffer_size, 0, nullptr, buffer_size != 4096);
      expect_same(fast, plain, "seed " + std::to_string(seed) + ", buffer " + std::to_string(buffer_size));
      // The fast path must really be taken, or this test compares the plain scan with itself.
      EXPECT_GT(fast.statistics.records_from_buffer, 4 * fast.statistics.records_by_lines)
          << "seed " << seed << ", buffer " << buffer_size;
    }
    if (::testing::Test::HasFailure()) return;
  }
}

constexpr std::array<std::uint32_t, 5> kLastDays = {1, 2, 7, 30, 3653};

// The window of the last days on logs whose dates come in any order around 12/31/99 to 01/01/00,
// with dates far older, some later, and lines that hold no calendar date.
TEST(LogScannerDifferential, LastDaysOnBothPaths) {
  unsigned cut_by_the_window = 0;
  unsigned counted_some = 0;
  for (unsigned seed = 0; seed < 2000; ++seed) {
    LogGenerator generator(seed, seed % 3 == 0 ? 5 : 30, LogDates::kVaried);
    const std::string log = generator.make(seed % 40);
    const bool skip = kSkipLocalLogons[seed % kSkipLocalLogons.size()];
    const std::uint32_t days = kLastDays[(seed / 2) % kLastDays.size()];
    const ScanOutcome plain = scan_log(log, skip, ScanPath::kByLines, 4096, days, nullptr, true);
    const std::size_t buffer_size = kBufferSizes[(seed / 4) % kBufferSizes.size()];
    const ScanOutcome fast =
        scan_log(log, skip, ScanPath::kFast, buffer_size, days, nullptr, seed % 2 == 0);
    const std::string what = "seed " + std::to_string(seed) + ", buffer " +
                             std::to_string(buffer_size) + ", days " + std::to_string(days);
    expect_same(fast, plain, what);
    // The progress line does not depend on the window.
    EXPECT_EQ(plain.progress, scan_log(log, skip, ScanPath::kByLines).progress) << what;
    if (::testing::Test::HasFailure()) return;
    cut_by_the_window += plain.tally.total < scan_log(log, skip, ScanPath::kByLines).tally.total;
    counted_some += plain.tally.total > 0;
  }
  // Neither every record in the window nor none: or these logs test no window.
  EXPECT_GT(cut_by_the_window, 500U);
  EXPECT_GT(counted_some, 1000U);
}

TEST(LogScannerDifferential, LastDaysOnLargeLogs) {
  for (unsigned seed = 0; seed < 10; ++seed) {
    LogGenerator generator(2000 + seed, seed % 4 == 0 ? 0 : 1, LogDates::kVaried);
    const std::string log = generator.make(4000);
    const bool skip = kSkipLocalLogons[seed % kSkipLocalLogons.size()];
    const std::uint32_t days = kLastDays[seed % kLastDays.size()];
    const ScanOutcome plain = scan_log(log, skip, ScanPath::kByLines, 4096, days, nullptr, true);
    EXPECT_GT(plain.tally.total, 0U) << "seed " << seed;
    for (std::size_t buffer_size : {std::size_t{4096}, std::size_t{70001}, std::size_t{1} << 20}) {
      const ScanOutcome fast =
          scan_log(log, skip, ScanPath::kFast, buffer_size, days, nullptr, buffer_size != 4096);
      expect_same(fast, plain, "seed " + std::to_string(seed) + ", buffer " +
                                   std::to_string(buffer_size) + ", days " + std::to_string(days));
      EXPECT_GT(fast.statistics.records_from_buffer, 4 * fast.statistics.records_by_lines)
          << "seed " << seed << ", buffer " << buffer_size;
    }
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace korven::analysis
