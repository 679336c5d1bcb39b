#include "analysis/day_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace korven::analysis {
namespace {

DayNumber day_of(const char* text) {
  DayNumber day = -1;
  EXPECT_TRUE(read_calendar_date(text, day)) << text;
  return day;
}

TEST(CalendarDate, ReadsAndWritesBackEveryDayOfTheCentury) {
  // Every day from 01/01/80 to 12/31/79 reads as the next number after the day before it.
  DayNumber expected = 0;
  for (int year = 1980; year <= 2079; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 31; ++day) {
        char text[9];
        std::snprintf(text, sizeof text, "%02d/%02d/%02d", month, day, year % 100);
        DayNumber read = -1;
        if (!read_calendar_date(text, read)) continue;
        ASSERT_EQ(read, expected) << text;
        ASSERT_EQ(write_calendar_date(read).view(), text);
        ++expected;
      }
    }
  }
  EXPECT_EQ(expected, 36525);  // 100 years, 25 of them leap years
}

TEST(CalendarDate, CenturyTurnAndLeapDays) {
  EXPECT_EQ(day_of("01/01/00") - day_of("12/31/99"), 1);
  EXPECT_EQ(day_of("03/01/00") - day_of("02/28/00"), 2);  // 2000 is a leap year
  EXPECT_EQ(day_of("03/01/99") - day_of("02/28/99"), 1);
  EXPECT_EQ(day_of("01/01/80"), 0);
  EXPECT_EQ(day_of("12/31/79"), 36524);
  EXPECT_EQ(day_of("03-14-94"), day_of("03/14/94"));
}

TEST(CalendarDate, RejectsWhatIsNoDate) {
  for (const char* text : {"02/30/95", "13/01/95", "00/10/95", "01/00/95", "02/29/99", "04/31/94",
                           " 3/14/94", "3/14/94", "03/14/1994", "03/14/9", "03.14.94", "03/14-94",
                           "03-14/94", "0a/14/94", "03/14/9x", "", "+3/14/94"}) {
    DayNumber day = 7;
    EXPECT_FALSE(read_calendar_date(text, day)) << text;
  }
  DayNumber day = 0;
  EXPECT_TRUE(read_calendar_date("02/29/96", day));
  EXPECT_TRUE(read_calendar_date("02/29/00", day));
}

struct Record {
  const char* date;
  int hour;
};

struct WindowResult {
  HourTally tally;
  DateRange range;
};

WindowResult tally_of(std::uint32_t days, std::initializer_list<Record> records) {
  auto window = std::make_unique<DayWindow>();
  start_day_window(*window, days);
  for (const Record& record : records) count_record(*window, day_of(record.date), record.hour);
  WindowResult result;
  finish_day_window(*window, result.tally, result.range);
  return result;
}

// Each case a window over a few records and what it keeps: its total, every hour's count, and
// the title's dates.
TEST(DayWindow, KeepsTheDaysEndingOnTheNewestDate) {
  struct Case {
    const char* what;
    std::uint32_t days;
    std::vector<Record> records;
    std::uint32_t total;
    std::vector<std::pair<std::size_t, std::uint32_t>> hours;  // hour, count; all others 0
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      // 7 days ending on 01/01/00 begin on 12/26/99.
      {"a week",
       7,
       {{"12/25/99", 1},   // counted, then dropped as 01/01/00 comes
        {"12/26/99", 2},
        {"12/31/99", 3},
        {"01/01/00", 3},
        {"12/27/99", 23},  // out of order, inside the window
        {"12/25/99", 4}},  // older again: dropped
       4,
       {{2, 1}, {3, 2}, {23, 1}},
       "12/26/99",
       "01/01/00"},
      {"yesterday", 1, {{"03/14/94", 8}, {"03/15/94", 9}, {"03/15/94", 9}, {"03/14/94", 8}}, 2,
       {{9, 2}}, "03/15/94", "03/15/94"},
      // The ring slots of 03/01/94 and 03/04/94 are those of days 3 and 10 years later: the jump
      // must clear them, not leave their counts under the new dates.
      {"a newest date far ahead empties the whole ring",
       3,
       {{"03/01/94", 5}, {"03/02/94", 5}, {"03/03/94", 5}, {"03/04/94", 6}, {"03/04/04", 7}},
       1,
       {{7, 1}},
       "03/04/04",
       "03/04/04"},
      {"a move by less than the window keeps the days still inside it",
       3,
       {{"03/01/94", 1}, {"03/02/94", 2}, {"03/03/94", 3}, {"03/05/94", 5}},
       2,
       {{3, 1}, {5, 1}},
       "03/03/94",
       "03/05/94"},
      // The longest window, ending on 01/01/00, begins on 01/01/90 (two leap days between).
      {"the longest window and dates far older",
       kMaxDays,
       {{"01/01/90", 0}, {"12/31/89", 1} /* one day too old */, {"01/01/80", 2}, {"01/01/00", 3}},
       2,
       {{0, 1}, {3, 1}},
       "01/01/90",
       "01/01/00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto window = std::make_unique<DayWindow>();
    start_day_window(*window, c.days);
    for (const Record& record : c.records) {
      count_record(*window, day_of(record.date), record.hour);
    }
    WindowResult result;
    finish_day_window(*window, result.tally, result.range);
    HourTally expected;
    for (const auto& [hour, count] : c.hours) expected.counts[hour] = count;
    EXPECT_EQ(result.tally.counts, expected.counts);
    EXPECT_EQ(result.tally.total, c.total);
    EXPECT_EQ(result.range.from_date.view(), c.from);
    EXPECT_EQ(result.range.to_date.view(), c.to);
  }
}

TEST(DayWindow, HoursOutsideTheDayCountInTheTotalOnly) {
  const WindowResult odd = tally_of(2, {{"05/05/95", -3}, {"05/05/95", 24}, {"05/05/95", 0}});
  EXPECT_EQ(odd.tally.total, 3U);
  EXPECT_EQ(odd.tally.counts[0], 1U);
}

TEST(DayWindow, NothingCountedGivesBlankDates) {
  const WindowResult none = tally_of(7, {});
  EXPECT_EQ(none.tally.total, 0U);
  EXPECT_TRUE(none.range.from_date.empty());
  EXPECT_TRUE(none.range.to_date.empty());
  EXPECT_TRUE(none.range.from_date_known);

  // A date that is only seen (a record left out) still moves the window past the counted ones.
  auto window = std::make_unique<DayWindow>();
  start_day_window(*window, 2);
  count_record(*window, day_of("06/01/95"), 10);
  see_day(*window, day_of("06/03/95"));
  HourTally tally;
  DateRange range;
  finish_day_window(*window, tally, range);
  EXPECT_EQ(tally.total, 0U);
  EXPECT_EQ(tally.counts[10], 0U);
  EXPECT_TRUE(range.to_date.empty());
}

TEST(DayWindow, StartingAgainForgetsEarlierCounts) {
  auto window = std::make_unique<DayWindow>();
  start_day_window(*window, 5);
  count_record(*window, day_of("06/01/95"), 10);
  start_day_window(*window, 5);
  count_record(*window, day_of("06/06/95"), 11);
  HourTally tally;
  DateRange range;
  finish_day_window(*window, tally, range);
  EXPECT_EQ(tally.total, 1U);
  EXPECT_EQ(tally.counts[10], 0U);
}

TEST(DayWindow, MergedPartsGiveTheWindowOfTheWhole) {
  // Records of 20 days in a random order, cut into parts at random, each part in a window of
  // its own: merged in any order, they must give what one window over all records gives.
  std::mt19937 random(5);
  const DayNumber first = day_of("12/20/99");
  auto whole = std::make_unique<DayWindow>();
  auto merged = std::make_unique<DayWindow>();
  auto part = std::make_unique<DayWindow>();
  for (unsigned round = 0; round < 300; ++round) {
    const std::uint32_t days = 1 + random() % 8;
    std::vector<std::pair<DayNumber, int>> records(random() % 30);
    for (auto& [day, hour] : records) {
      day = first + static_cast<DayNumber>(random() % 20);
      hour = static_cast<int>(random() % 26) - 1;
    }
    start_day_window(*whole, days);
    for (const auto& [day, hour] : records) count_record(*whole, day, hour);
    std::vector<std::size_t> cuts = {0, records.size()};
    for (unsigned i = random() % 4; i > 0; --i) cuts.push_back(random() % (records.size() + 1));
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::size_t> order(cuts.size() - 1);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    start_day_window(*merged, days);
    for (const std::size_t piece : order) {
      start_day_window(*part, days);
      for (std::size_t i = cuts[piece]; i < cuts[piece + 1]; ++i) {
        count_record(*part, records[i].first, records[i].second);
      }
      merge_day_window(*merged, *part);
    }
    HourTally expected, got;
    DateRange expected_range, got_range;
    finish_day_window(*whole, expected, expected_range);
    finish_day_window(*merged, got, got_range);
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(got.counts, expected.counts);
    EXPECT_EQ(got.total, expected.total);
    EXPECT_EQ(got_range.from_date.view(), expected_range.from_date.view());
    EXPECT_EQ(got_range.to_date.view(), expected_range.to_date.view());
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace korven::analysis
