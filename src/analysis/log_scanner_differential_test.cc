// The fast scan against the plain line-by-line scan, on generated logs full of the things that
// could tell them apart: CR bytes anywhere, Ctrl-Z, NUL bytes, lines around the 256-character
// limit, markers across piece and buffer boundaries, records cut off by the end of the log.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "analysis/log_scanner.h"
#include "analysis/scan_test_support.h"

namespace korven::analysis {
namespace {

// A generated callers log. `trap_percent` is how often a line is bent out of the usual shape.
class LogGenerator {
 public:
  LogGenerator(unsigned seed, unsigned trap_percent) : random_(seed), traps_(trap_percent) {}

  std::string make(std::size_t records) {
    std::string log;
    switch (pick(4)) {
      case 0: log += line(activity()); break;
      case 1: log += line(caller()); break;
      default: log += line(header()); break;
    }
    for (std::size_t record = 0; record < records; ++record) {
      for (unsigned count = pick(6); count > 0; --count) log += line(activity());
      log += line(caller());
      if (trap()) log += line(caller());  // two caller lines in a row
      if (record + 1 == records && trap()) break;  // the log ends after a caller line
      log += line(called_at());
    }
    if (trap()) log += '\x1A' + line(caller()) + line(called_at());
    if (trap() && !log.empty()) {  // no line end at the end
      while (!log.empty() && (log.back() == '\n' || log.back() == '\r')) log.pop_back();
    }
    return log;
  }

 private:
  unsigned pick(unsigned n) { return static_cast<unsigned>(random_() % n); }
  bool trap() { return pick(100) < traps_; }

  std::string filler(std::size_t length) {
    static constexpr std::string_view kCharacters = "abcdefghijklmnopqrstuvwxyz  ALERC#:/0123456789";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += kCharacters[pick(kCharacters.size())];
    return text;
  }

  // Lengths around the read limit, for the traps that make a line long.
  std::size_t long_length() {
    static constexpr std::array<std::size_t, 8> kLengths = {254, 255, 256, 257, 258, 511, 512, 600};
    return kLengths[pick(kLengths.size())];
  }

  std::string header() {
    std::string text = ">>> This callers log was started at 09:00:00 on 03/01/94";
    if (trap()) text = "Up on 1" + filler(pick(12)) + text;
    if (trap()) text.resize(pick(static_cast<unsigned>(text.size())));
    return text;
  }

  std::string activity() {
    if (trap()) return filler(long_length());
    std::string text = "   " + filler(20 + pick(60));
    if (trap()) text += "CALLER";
    return text;
  }

  std::string caller() {
    std::string number = std::to_string(pick(100000));
    if (trap()) number = " " + number.substr(0, 2) + "  " + number.substr(std::min<std::size_t>(2, number.size()));
    if (trap()) number += "\t7";
    if (trap()) number = std::string(pick(80), '9');
    std::string prefix;
    if (trap()) prefix = filler(long_length() - pick(12));  // the marker around the limit
    if (trap()) prefix = filler(pick(8));
    std::string text = prefix + "CALLER # " + number;
    if (trap()) text += " CALLER #2";
    if (trap()) text += filler(long_length());
    return trap() ? padded(text) : text;
  }

  std::string called_at() {
    static constexpr std::array<std::string_view, 12> kHours = {
        " 7", "07", "7:", "ab", "-1", "99", "23", "00", "14", "+3", "\t2", "1"};
    std::string hour(pick(3) == 0 ? kHours[pick(kHours.size())] : std::to_string(10 + pick(14)));
    std::string name = "Jane Roe";
    if (trap()) name = filler(long_length());
    if (trap()) name = "Mr called at 01 using Node 7";
    std::string text = name + " called at " + hour + ":05:33 on 0" + std::to_string(1 + pick(9)) +
                       "/1" + std::to_string(pick(10)) + "/94";
    if (!trap()) text += " using Node " + std::to_string(1 + pick(4));
    if (pick(4) == 0) text += " LOCAL LOG ON";
    if (trap()) text.resize(pick(static_cast<unsigned>(text.size()) + 1));
    return trap() ? padded(text) : text;
  }

  // The text filled up to a length at the read limit: 254 to 257 characters before the line end.
  std::string padded(std::string text) {
    const std::size_t length = 254 + pick(4);
    if (text.size() < length) text += std::string(length - text.size(), '.');
    return text;
  }

  // Bends a line (rarely a stray CR, NUL or control byte anywhere, markers included) and ends it.
  std::string line(std::string text) {
    if (trap()) text.insert(pick(static_cast<unsigned>(text.size()) + 1), 1, '\r');
    if (trap()) text.insert(pick(static_cast<unsigned>(text.size()) + 1), 1, '\0');
    if (trap()) text.insert(pick(static_cast<unsigned>(text.size()) + 1), 1, "\x1B\a\x7F\t"[pick(4)]);
    if (!trap()) return text + "\r\n";
    static constexpr std::array<std::string_view, 5> kEnds = {"\n", "\r\r\n", "\r", "\n\r", ""};
    return text + std::string(kEnds[pick(kEnds.size())]);
  }

  std::mt19937 random_;
  unsigned traps_;
};

void expect_same(const ScanOutcome& fast, const ScanOutcome& plain, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(fast.tally.counts, plain.tally.counts);
  EXPECT_EQ(fast.tally.total, plain.tally.total);
  EXPECT_EQ(fast.range.from_date.view(), plain.range.from_date.view());
  EXPECT_EQ(fast.range.from_date_known, plain.range.from_date_known);
  EXPECT_EQ(fast.range.to_date.view(), plain.range.to_date.view());
  EXPECT_EQ(fast.screen, plain.screen);
  EXPECT_EQ(fast.cursor_column, plain.cursor_column);
  EXPECT_EQ(fast.cursor_row, plain.cursor_row);
  EXPECT_EQ(fast.bells, plain.bells);
  EXPECT_EQ(fast.statistics.records_from_buffer + fast.statistics.records_by_lines,
            plain.statistics.records_by_lines);
}

constexpr std::array<bool, 2> kSkipLocalLogons = {true, false};

constexpr std::array<std::size_t, 16> kBufferSizes = {1,   2,   3,    7,    8,    16,   17,    64,
                                                      255, 256, 257, 258, 300, 1000, 4096, 65536};

TEST(LogScannerDifferential, SmallLogsFullOfTraps) {
  ScanStatistics fast_records;
  for (unsigned seed = 0; seed < 3000; ++seed) {
    LogGenerator generator(seed, seed % 3 == 0 ? 5 : 30);
    const std::string log = generator.make(seed % 25);
    const bool skip = kSkipLocalLogons[seed % kSkipLocalLogons.size()];
    const ScanOutcome plain = scan_log(log, skip, ScanPath::kByLines, 4096);
    const std::size_t buffer_size = kBufferSizes[(seed / 4) % kBufferSizes.size()];
    const ScanOutcome fast = scan_log(log, skip, ScanPath::kFast, buffer_size);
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
    const ScanOutcome plain = scan_log(log, skip, ScanPath::kByLines, 4096);
    for (std::size_t buffer_size : {std::size_t{1000}, std::size_t{4096}, std::size_t{65536},
                                    std::size_t{70001}, std::size_t{1} << 20}) {
      const ScanOutcome fast = scan_log(log, skip, ScanPath::kFast, buffer_size);
      expect_same(fast, plain, "seed " + std::to_string(seed) + ", buffer " + std::to_string(buffer_size));
      // The fast path must really be taken, or this test compares the plain scan with itself.
      EXPECT_GT(fast.statistics.records_from_buffer, 4 * fast.statistics.records_by_lines)
          << "seed " << seed << ", buffer " << buffer_size;
    }
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace korven::analysis
