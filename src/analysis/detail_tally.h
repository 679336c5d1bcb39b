// What the week bulletins and the web page tell beyond the hours: callers by weekday and hour,
// the calls of the last days, the calls per node. Counted in the scan's one pass, and only when
// an output asks for them; the same records as the hourly chart (after --days, --node and the
// local logons rule).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "analysis/day_window.h"

namespace korven::analysis {

inline constexpr std::size_t kWeekdays = 7;       // Monday first
inline constexpr std::size_t kRecentDays = 31;    // the calls per day of the period's last dates
inline constexpr std::size_t kCountedNodes = 256;  // nodes 0 to 255 one by one, higher ones together

// Day 0, 01/01/1980, was a Tuesday: the weekday of a day, 0 Monday to 6 Sunday.
constexpr std::size_t weekday_of(DayNumber day) {
  return static_cast<std::size_t>(((day % 7) + 7 + 1) % 7);
}

struct DetailTally {
  // Counted records with a calendar date and an hour of 00 to 23, by weekday and hour.
  std::array<std::array<std::uint32_t, 24>, kWeekdays> week{};
  // Counted records in no cell of `week`: a date that is no calendar date, or an hour outside
  // 00 to 23.
  std::uint32_t left_out_of_week = 0;
  // The oldest and the newest calendar date of a counted record; any_day false: none.
  bool any_day = false;
  DayNumber oldest_day = 0;
  DayNumber newest_day = 0;
  // Counted records with a calendar date (whatever their hour).
  std::uint32_t dated_callers = 0;
  // Counted records on each of the kRecentDays days that end on newest_day, oldest first. A day
  // before oldest_day lies outside the period.
  std::array<std::uint32_t, kRecentDays> recent{};
  // Counted records by the node their called-at line names (" using Node N").
  std::array<std::uint32_t, kCountedNodes> node_callers{};
  std::uint32_t higher_node_callers = 0;  // nodes kCountedNodes to 65535
  std::uint32_t no_node_callers = 0;      // no node number, or one past 65535
};

}  // namespace korven::analysis
