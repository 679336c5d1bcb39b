/*
 * Converts dates to day numbers and back, and keeps counts per day and hour in a ring that covers
 * the latest days. start_day_window must come first, because it sets the ring length that slot_of
 * divides by. Counting, seeing and merging all go through take_day, which moves the window and
 * clears slots before anything is added. finish_day_window then sums the days still held and
 * leaves the window unchanged.
 */
#include "analysis/day_window.h"

#include <algorithm>

#include "platform/dos_text.h"

namespace korven::analysis {

namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2079;
constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Every fourth year from 1980 to 2079 is a leap year, 2000 included.
bool is_leap_year(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int days_in_month(int year, int month) {
  return kMonthDays[static_cast<std::size_t>(month - 1)] + (month == 2 && is_leap_year(year));
}

int days_in_year(int year) { return is_leap_year(year) ? 366 : 365; }

bool read_two_digits(char high, char low, int& value) {
  if (!platform::is_decimal_digit(high) || !platform::is_decimal_digit(low)) return false;
  value = (high - '0') * 10 + (low - '0');
  return true;
}

// Days in a row within one window length get different slots, and days a full length apart share
// one: with length 7, days 10 and 17 both use slot 3. The day must not be negative.
std::size_t slot_of(const DayWindow& window, DayNumber day) {
  return static_cast<std::size_t>(static_cast<std::uint32_t>(day) % window.days_in_window);
}

// The oldest day the window holds; it never reaches before day 0.
DayNumber oldest_day(const DayWindow& window) {
  const auto length = static_cast<DayNumber>(window.days_in_window);
  return std::max<DayNumber>(0, window.newest_day - length + 1);
}

void clear_slot(DayWindow& window, std::size_t slot) {
  window.hour_counts[slot].fill(0);
  window.day_totals[slot] = 0;
}

// Moves the newest day forward to day, emptying the slots of the days that leave the window.
// Returns false when day is older than the window and so cannot be counted.
bool take_day(DayWindow& window, DayNumber day) {
  // The first day needs no clearing, since start_day_window has emptied the slots.
  if (!window.any_day_seen) {
    window.any_day_seen = true;
    window.newest_day = day;
    return true;
  }
  if (day > window.newest_day) {
    const auto moved = static_cast<std::uint32_t>(day - window.newest_day);
    if (moved >= window.days_in_window) {
      for (std::size_t slot = 0; slot < window.days_in_window; ++slot) clear_slot(window, slot);
    } else {
      // Each day that enters takes the slot of the day one length before it. With length 3, moving
      // from day 10 to 12 clears slots 2 and 0, which held days 8 and 9, and keeps day 10 in slot
      // 1. newest_day must change only afterwards, as the loop starts from its old value.
      for (DayNumber gone = window.newest_day + 1; gone <= day; ++gone) {
        clear_slot(window, slot_of(window, gone));
      }
    }
    window.newest_day = day;
    return true;
  }
  return static_cast<std::uint32_t>(window.newest_day - day) < window.days_in_window;
}

}  // namespace

bool read_calendar_date(std::string_view text, DayNumber& day) {
  if (text.size() != 8) return false;
  const char separator = text[2];
  if ((separator != '/' && separator != '-') || text[5] != separator) return false;
  int month = 0;
  int day_of_month = 0;
  int two_digit_year = 0;
  if (!read_two_digits(text[0], text[1], month) || !read_two_digits(text[3], text[4], day_of_month) ||
      !read_two_digits(text[6], text[7], two_digit_year)) {
    return false;
  }
  const int year = two_digit_year >= 80 ? 1900 + two_digit_year : 2000 + two_digit_year;
  if (month < 1 || month > 12 || day_of_month < 1 ||
      day_of_month > days_in_month(year, month)) {
    return false;
  }
  // Each year before this one since 1980 has 365 days, and every fourth of them a leap day.
  int number = 365 * (year - kFirstYear) + (year - kFirstYear + 3) / 4;
  // For 03/01/00 number starts at 7300 + 5 leap days = 7305, and January and February add 31 + 29,
  // giving day 7365. The output is written only once every check has passed.
  for (int earlier = 1; earlier < month; ++earlier) number += days_in_month(year, earlier);
  day = number + day_of_month - 1;
  return true;
}

FixedText<8> write_calendar_date(DayNumber day) {
  int year = kFirstYear;
  // A negative day is written as day 0. Day 7365 loses 7305 days for twenty years, then 31 and 29
  // for two months, which leaves 0 and gives 03/01/00.
  int rest = std::max(day, 0);
  while (year < kLastYear && rest >= days_in_year(year)) rest -= days_in_year(year++);
  int month = 1;
  while (month < 12 && rest >= days_in_month(year, month)) rest -= days_in_month(year, month++);
  const int day_of_month = rest + 1;
  const int two_digit_year = year % 100;
  const std::array<char, 8> text = {
      static_cast<char>('0' + month / 10),          static_cast<char>('0' + month % 10),
      '/',
      static_cast<char>('0' + day_of_month / 10),   static_cast<char>('0' + day_of_month % 10),
      '/',
      static_cast<char>('0' + two_digit_year / 10), static_cast<char>('0' + two_digit_year % 10)};
  FixedText<8> written;
  written.assign({text.data(), text.size()});
  return written;
}

void start_day_window(DayWindow& window, std::uint32_t days_in_window) {
  // The lower limit keeps the divisor in slot_of from being zero, the upper one keeps slots inside
  // the arrays.
  window.days_in_window = std::clamp<std::uint32_t>(days_in_window, 1, kMaxDays);
  window.any_day_seen = false;
  window.newest_day = 0;
  for (std::size_t slot = 0; slot < window.days_in_window; ++slot) clear_slot(window, slot);
}

void see_day(DayWindow& window, DayNumber day) { take_day(window, day); }

void count_record(DayWindow& window, DayNumber day, int hour) {
  // This has to run before the slot is used: it may clear that very slot of an older day's counts.
  if (!take_day(window, day)) return;
  const std::size_t slot = slot_of(window, day);
  ++window.day_totals[slot];
  if (hour >= 0 && hour < 24) ++window.hour_counts[slot][static_cast<std::size_t>(hour)];
}

void merge_day_window(DayWindow& into, const DayWindow& part) {
  // Without a day seen, newest_day is only its starting 0 and would be taken for a real date.
  if (!part.any_day_seen) return;
  take_day(into, part.newest_day);  // into's newest day is now the later of the two
  // The days of part's window that into's window holds too.
  for (DayNumber day = oldest_day(into); day <= part.newest_day; ++day) {
    const std::size_t slot = slot_of(into, day);
    into.day_totals[slot] += part.day_totals[slot];
    for (std::size_t hour = 0; hour < 24; ++hour) {
      into.hour_counts[slot][hour] += part.hour_counts[slot][hour];
    }
  }
}

void finish_day_window(const DayWindow& window, HourTally& tally, DateRange& range) {
  tally = HourTally{};
  range.from_date.clear();
  range.to_date.clear();
  range.from_date_known = true;
  if (!window.any_day_seen) return;
  bool any_counted = false;
  DayNumber oldest = 0;
  DayNumber newest = 0;
  for (DayNumber day = oldest_day(window); day <= window.newest_day; ++day) {
    const std::size_t slot = slot_of(window, day);
    // Days without records are skipped, so the dates name counted days and not the window's edges.
    // The day total decides, so a day whose records all had an hour out of range still counts.
    if (window.day_totals[slot] == 0) continue;
    if (!any_counted) oldest = day;
    any_counted = true;
    newest = day;
    tally.total += window.day_totals[slot];
    for (std::size_t hour = 0; hour < tally.counts.size(); ++hour) {
      tally.counts[hour] += window.hour_counts[slot][hour];
    }
  }
  if (!any_counted) return;
  range.from_date = write_calendar_date(oldest);
  range.to_date = write_calendar_date(newest);
}

}  // namespace korven::analysis
