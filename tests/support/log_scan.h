// One scan of a callers log held in memory or in a file, and everything it leaves behind; logs
// generated to try the scan on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/day_window.h"
#include "analysis/detail_tally.h"
#include "analysis/log_scanner.h"
#include "analysis/node_filter.h"
#include "analysis/progress_line.h"
#include "analysis/scan_space.h"

#if defined(__SANITIZE_ADDRESS__)
#define KORVEN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEN_ADDRESS_SANITIZER 1
#endif
#endif
#if KORVEN_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace korven::analysis {

enum class ScanPath { kFast, kByLines };

// The progress field as a scan's reports leave it, byte for byte.
class RecordedProgress final : public ProgressSink {
 public:
  void begin() override { ++begun; }
  void show(std::string_view cells, std::size_t latest) override {
    if (field.size() < cells.size()) field.resize(cells.size(), ' ');
    field.replace(0, cells.size(), cells);
    cursor = latest;
    ++shown;
  }
  void keep_moving() override {}

  std::string field;
  std::size_t cursor = 0;  // after the latest number
  int begun = 0;
  int shown = 0;
};

struct ScanOutcome {
  HourTally tally;
  DateRange range;
  std::string progress;  // the progress field, trailing blanks removed
  std::size_t progress_cursor = 0;
  int progress_begun = 0;
  ScanStatistics statistics;
  bool details_counted = false;  // the scan was asked for the details
  DetailTally details;
};

// A scan's working state, all zero as a new one is, in the same memory for each scan on this
// thread: a new block of its 13 MB for each of the thousands of small scans costs far more than
// the scans (page faults, and under AddressSanitizer its allocator's own). Between scans it is
// poisoned under AddressSanitizer, as a freed block is, so that a range's thread that touched it
// after its scan had returned is still reported.
class ZeroedScanSpace {
 public:
  ZeroedScanSpace() {
    static thread_local const std::unique_ptr<ScanSpace> kept = std::make_unique<ScanSpace>();
    space_ = kept.get();
    unpoison(space_);
    std::destroy_at(space_);
    std::construct_at(space_);
  }
  ~ZeroedScanSpace() { poison(space_); }
  ZeroedScanSpace(const ZeroedScanSpace&) = delete;
  ZeroedScanSpace& operator=(const ZeroedScanSpace&) = delete;
  ScanSpace& operator*() const { return *space_; }

 private:
#if KORVEN_ADDRESS_SANITIZER
  static void poison(ScanSpace* space) { __asan_poison_memory_region(space, sizeof(ScanSpace)); }
  static void unpoison(ScanSpace* space) { __asan_unpoison_memory_region(space, sizeof(ScanSpace)); }
#else
  static void poison(ScanSpace*) {}
  static void unpoison(ScanSpace*) {}
#endif
  ScanSpace* space_;
};

inline void take_progress(const RecordedProgress& recorded, ScanOutcome& outcome) {
  outcome.progress = recorded.field;
  outcome.progress.erase(outcome.progress.find_last_not_of(' ') + 1);
  outcome.progress_cursor = recorded.cursor;
  outcome.progress_begun = recorded.begun;
}

// Reads the header line and scans the rest of log, through a buffer of buffer_size bytes,
// counting the records of the last_days (0: all of them), and with `details` their details.
inline ScanOutcome scan_log(const std::string& log, bool skip_local_logons, ScanPath path,
                            std::size_t buffer_size = 4096, std::uint32_t last_days = 0,
                            const NodeList* nodes = nullptr, bool details = false) {
  ScanOutcome outcome;
  outcome.details_counted = details;
  const ScanChoices choices{skip_local_logons, last_days, nodes,
                            details ? &outcome.details : nullptr};
  std::vector<char> buffer(buffer_size);
  platform::InputStream in;
  platform::open_input_memory(in, log, buffer);
  RecordedProgress progress;
  read_log_header(in, outcome.range);
  ScanPlan plan;
  plan.by_lines = path == ScanPath::kByLines;
  outcome.statistics =
      scan_callers_log(in, choices, outcome.tally, outcome.range, progress,
                       *ZeroedScanSpace(), plan);
  take_progress(progress, outcome);
  return outcome;
}

// The same for the log file at path, scanned as the plan says; nodes_by_day as ScanChoices'.
inline ScanOutcome scan_file(const std::string& path, bool skip_local_logons, const ScanPlan& plan,
                             std::uint32_t last_days = 0, const NodeList* nodes = nullptr,
                             bool details = false, bool nodes_by_day = true) {
  std::vector<char> buffer(512);
  platform::InputStream in;
  EXPECT_TRUE(platform::open_input_file(in, path.c_str(), buffer));
  RecordedProgress progress;
  ScanOutcome outcome;
  outcome.details_counted = details;
  read_log_header(in, outcome.range);
  const ScanChoices choices{skip_local_logons, last_days, nodes,
                            details ? &outcome.details : nullptr, nodes_by_day};
  outcome.statistics = scan_callers_log(in, choices,
                                        outcome.tally, outcome.range, progress,
                                        *ZeroedScanSpace(), plan);
  platform::close_input(in);
  take_progress(progress, outcome);
  return outcome;
}

// The same, in parallel ranges that start near the offsets given, each reading chunk_bytes at
// once.
inline ScanOutcome scan_file_in_ranges(const std::string& path, bool skip_local_logons,
                                       std::span<const std::uint64_t> starts_near,
                                       std::size_t chunk_bytes, std::uint32_t last_days = 0,
                                       const NodeList* nodes = nullptr, bool details = false,
                                       bool nodes_by_day = true) {
  ScanPlan plan;
  plan.starts_near = starts_near;
  plan.chunk_bytes = chunk_bytes;
  return scan_file(path, skip_local_logons, plan, last_days, nodes, details, nodes_by_day);
}

// The dates of a generated log's records.
enum class LogDates {
  kSameYear,  // days of 1994, all of them calendar dates
  // Around the turn from 12/31/99 to 01/01/00 in any order, with either separator, now and then
  // one far older, one a year or more later, or no calendar date at all.
  kVaried,
};

// A generated callers log. `trap_percent` is how often a line is bent out of the usual shape.
class LogGenerator {
 public:
  LogGenerator(unsigned seed, unsigned trap_percent, LogDates dates = LogDates::kSameYear)
      : random_(seed), names_(seed), traps_(trap_percent), dates_(dates) {}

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
    // Names whose spaces stand before 'c', 'u' or 'L', as the markers' do: one, two, three of
    // them, a marker among them.
    static constexpr std::array<std::string_view, 8> kNames = {
        "Jane Roe",  "Jane Roe",        "Lisa Lewis",      "Al Lu Lee", "Al Lu Lee Lo",
        "Bo calling", "Cy LOCAL LOG ON", "Di using Node 2"};
    // From a stream of their own, so that the logs' other choices stay as they were.
    std::string name(kNames[names_() % kNames.size()]);
    if (trap()) name = filler(long_length());
    if (trap()) name = "Mr called at 01 using Node 7";
    std::string text = name + " called at " + hour + ":05:33 on " + date();
    if (!trap()) text += " using Node " + std::to_string(1 + pick(4));
    if (pick(4) == 0) text += " LOCAL LOG ON";
    if (trap()) text.resize(pick(static_cast<unsigned>(text.size()) + 1));
    return trap() ? padded(text) : text;
  }

  std::string date() {
    if (dates_ == LogDates::kSameYear) {
      return "0" + std::to_string(1 + pick(9)) + "/1" + std::to_string(pick(10)) + "/94";
    }
    static constexpr std::array<std::string_view, 8> kNoDates = {
        "02/30/95", "13/01/95", "12/31-99", "12/32/99", "00/00/00", " 1/01/00", "1/1/00  ", "ab/cd/ef"};
    DayNumber turn = 0;
    read_calendar_date("12/31/99", turn);
    DayNumber day = turn - 6 + static_cast<DayNumber>(pick(13));  // 12/25/99 to 01/06/00
    const unsigned kind = pick(1000);
    if (kind < 50) return std::string(kNoDates[pick(kNoDates.size())]);
    if (kind < 100) day = turn - 400 - static_cast<DayNumber>(pick(5000));
    if (kind == 100) day = turn + 365 + static_cast<DayNumber>(pick(3000));  // the window jumps
    std::string text(write_calendar_date(day).view());
    if (pick(4) == 0) std::replace(text.begin(), text.end(), '/', '-');
    return text;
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
  std::minstd_rand names_;
  unsigned traps_;
  LogDates dates_;
};

inline void expect_same_details(const DetailTally& other, const DetailTally& plain) {
  EXPECT_EQ(other.week, plain.week);
  EXPECT_EQ(other.left_out_of_week, plain.left_out_of_week);
  EXPECT_EQ(other.any_day, plain.any_day);
  EXPECT_EQ(other.oldest_day, plain.oldest_day);
  EXPECT_EQ(other.newest_day, plain.newest_day);
  EXPECT_EQ(other.dated_callers, plain.dated_callers);
  EXPECT_EQ(other.recent, plain.recent);
  EXPECT_EQ(other.node_callers, plain.node_callers);
  EXPECT_EQ(other.higher_node_callers, plain.higher_node_callers);
  EXPECT_EQ(other.no_node_callers, plain.no_node_callers);
}

// The outcome of a scan against that of the plain scan of the same log; their details too where
// both counted them.
inline void expect_same(const ScanOutcome& other, const ScanOutcome& plain, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(other.tally.counts, plain.tally.counts);
  EXPECT_EQ(other.tally.total, plain.tally.total);
  EXPECT_EQ(other.range.from_date.view(), plain.range.from_date.view());
  EXPECT_EQ(other.range.from_date_known, plain.range.from_date_known);
  EXPECT_EQ(other.range.to_date.view(), plain.range.to_date.view());
  EXPECT_EQ(other.progress, plain.progress);
  EXPECT_EQ(other.progress_cursor, plain.progress_cursor);
  EXPECT_EQ(other.progress_begun, plain.progress_begun);
  EXPECT_EQ(other.statistics.records_from_buffer + other.statistics.records_by_lines,
            plain.statistics.records_by_lines);
  if (other.details_counted && plain.details_counted) {
    expect_same_details(other.details, plain.details);
  }
}

}  // namespace korven::analysis
