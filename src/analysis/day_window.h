// Calendar dates of the callers log and the tally of the last N days, for bulletins such as
// "yesterday" or "the last 7 days".
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "analysis/tally.h"
#include "platform/fixed_text.h"

namespace korven::analysis {

// Days since 01/01/1980, which is day 0. The two-digit years reach 12/31/2079.
using DayNumber = std::int32_t;

// The longest window of last days: ten years and their leap days.
inline constexpr std::uint32_t kMaxDays = 3653;

// Reads exactly 8 characters MM/DD/YY or MM-DD-YY (the same separator twice) as a calendar date:
// 80-99 are 1980-1999, 00-79 are 2000-2079. False for anything else, such as 02/30/95, 13/01/95,
// 02/29/99, " 3/14/94" or 03/14-94.
bool read_calendar_date(std::string_view text, DayNumber& day);

// The day written MM/DD/YY; day must lie between 01/01/1980 and 12/31/2079.
FixedText<8> write_calendar_date(DayNumber day);

// The tallies of the days_in_window days that end on the newest day seen so far, one slot per
// day in a ring: a slot is cleared when the newest day moves past the day it held.
struct DayWindow {
  // Set by start_day_window, which clears the slots it uses. No field has an initializer, so
  // that making a window (in the run's state, in static storage, one for each range) writes
  // none of its pages.
  std::uint32_t days_in_window;
  bool any_day_seen;
  DayNumber newest_day;
  std::array<std::array<std::uint32_t, 24>, kMaxDays> hour_counts;  // by day % window
  std::array<std::uint32_t, kMaxDays> day_totals;
};

// Empties the window and sets its length, 1 to kMaxDays (clamped into that range).
void start_day_window(DayWindow& window, std::uint32_t days_in_window);

// A day that fixes the window without counting anything (a record that is not counted).
void see_day(DayWindow& window, DayNumber day);

// Counts one record of that day in its hour; an hour outside 0 to 23 counts in the day's total
// only. A day older than the window is dropped. Amortised O(1): the newest day only moves
// forward, and each move clears at most as many slots as days it moved.
void count_record(DayWindow& window, DayNumber day, int hour);

// Adds what `part` counted, over another part of the same log, into `into` (both of the same
// length): the newest day becomes the later of the two, and each day of the resulting window
// gets the counts of every part whose own window still held it. Exactly what one window over
// both parts, in any order of their records, would hold.
void merge_day_window(DayWindow& into, const DayWindow& part);

// The counts of the days in the window, and the oldest and newest day with a counted record
// written MM/DD/YY in from_date and to_date (both empty when none was counted).
void finish_day_window(const DayWindow& window, HourTally& tally, DateRange& range);

}  // namespace korven::analysis
