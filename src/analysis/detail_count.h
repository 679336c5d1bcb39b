// The counting of a DetailTally within a scan: record by record over the whole log, or from the
// window's days under a window of the last days, whose records may still leave it as the newest
// day moves on. A range of a parallel scan counts its own, merged in the log's order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "analysis/day_window.h"
#include "analysis/detail_tally.h"
#include "analysis/log_markers.h"
#include "analysis/node_filter.h"

namespace korven::analysis {

// A record's node as a column: nodes 0 to 255, then the higher ones, then no node.
inline constexpr std::size_t kHigherNodeColumn = kCountedNodes;
inline constexpr std::size_t kNoNodeColumn = kCountedNodes + 1;
inline constexpr std::size_t kNodeColumns = kCountedNodes + 2;
using NodeCounts = std::array<std::uint32_t, kNodeColumns>;

// Under a window of the last days, the counts per node of each of its days (1 KiB a day): the
// scan's window and each parallel range's take their days from one store, and a window too long
// for the store to hold it once for the scan and once for each range is scanned in one thread.
inline constexpr std::size_t kNodeDayStore = kMaxDays;
using NodeDayStore = std::array<NodeCounts, kNodeDayStore>;

// The newest day of a ring of days, one slot per day by day % its length.
struct DayRingHead {
  bool any_day = false;
  DayNumber newest_day = 0;
};

struct DetailCount {
  // Over the whole log: everything but `recent`, which the ring holds, and the nodes, which
  // node_counts holds. Under a window: unused.
  DetailTally tally{};
  NodeCounts node_counts{};
  DayRingHead recent_head{};
  std::array<std::uint32_t, kRecentDays> recent_ring{};
  // The last date text read, kept for the next record, which mostly holds the same: whether it
  // is a calendar date, its day, weekday and slot of the ring.
  std::uint64_t date_bytes = 0;
  bool date_known = false;
  bool date_calendar = false;
  DayNumber date_day = 0;
  std::size_t date_weekday = 0;
  std::size_t date_slot = 0;
  // Under a window: the counts per node of its days, and their ring's newest day.
  std::span<NodeCounts> node_days;
  DayRingHead node_head{};
};

// Starts count from zero; node_days: the slots of the window's days (as many as it has), or empty
// when the scan counts the whole log or a window's nodes are not asked for.
void start_detail_count(DetailCount& count, std::span<NodeCounts> node_days);

// The node column of a usable called-at line, whose first " called at " starts at called_at, by
// the full rules (node_of_line).
std::size_t node_column(std::string_view body, std::size_t called_at);

namespace detail_count {

inline constexpr std::size_t kNotUsual = kNodeColumns;
inline constexpr std::size_t kUsingNodeAfter = kDateOffset + kDateLength;
inline constexpr std::size_t kNodeDigitsAt = kUsingNodeAfter + kUsingNodeMarker.size();

// The node column of a called-at line that holds " using Node " right after its date, `line`
// where its " called at " starts (kNodeDigitsAt bytes before end at least): one to five digits
// after the marker; else kNotUsual, for node_column to read.
[[gnu::always_inline]] inline std::size_t node_column_after_date(const char* line,
                                                                 const char* end) {
  static_assert(kUsingNodeMarker.size() == 12);
  std::uint64_t head = 0, want_head = 0;
  std::uint32_t tail = 0, want_tail = 0;
  std::memcpy(&head, line + kUsingNodeAfter, 8);
  std::memcpy(&tail, line + kUsingNodeAfter + 8, 4);
  std::memcpy(&want_head, kUsingNodeMarker.data(), 8);
  std::memcpy(&want_tail, kUsingNodeMarker.data() + 8, 4);
  if (((head ^ want_head) | (tail ^ want_tail)) != 0) return kNotUsual;
  const char* const digits = line + kNodeDigitsAt;
  const char* at = digits;
  std::uint32_t value = 0;
  for (; at < end && at < digits + 5 && *at >= '0' && *at <= '9'; ++at) {
    value = value * 10 + static_cast<std::uint32_t>(*at - '0');
  }
  // Six digits or more may be a small number after zeros: node_column reads them.
  if (at == digits || (at < end && *at >= '0' && *at <= '9')) return kNotUsual;
  if (value < kCountedNodes) return value;
  return value <= kHighestNode ? kHigherNodeColumn : kNoNodeColumn;
}

// A date text other than the last one read.
void take_date(DetailCount& count, std::uint64_t bytes);
// A record of a calendar date other than the newest so far.
void count_other_day(DetailCount& count);

}  // namespace detail_count

// A counted record of the whole log whose called-at line is not usable.
void count_unusable_details(DetailCount& count);

// The same as count_details for a line that ends before a node's digits could follow its date.
void count_short_line_details(DetailCount& count, std::string_view body, std::size_t called_at,
                              int hour);

// A counted record of the whole log, its usable called-at line `body`, whose first " called at "
// starts at called_at, of that hour (in the day or not).
[[gnu::always_inline]] inline void count_details(DetailCount& count, std::string_view body,
                                                 std::size_t called_at, int hour) {
  DetailTally& tally = count.tally;
  if (called_at + detail_count::kNodeDigitsAt >= body.size()) [[unlikely]] {
    count_short_line_details(count, body, called_at, hour);
    return;
  }
  const char* const line = body.data() + called_at;
  std::uint64_t bytes = 0;
  std::memcpy(&bytes, line + kDateOffset, kDateLength);
  if (!count.date_known || bytes != count.date_bytes) [[unlikely]] {
    detail_count::take_date(count, bytes);
  }
  // With a calendar date there and a digit first in the hour, no " using Node " can start
  // between " called at " and the one right after the date: it would hold a byte of the date, or
  // begin with the hour's first byte or a space before "u" there.
  std::size_t column = detail_count::kNotUsual;
  if (count.date_calendar && line[kHourOffset] >= '0' && line[kHourOffset] <= '9') [[likely]] {
    column = detail_count::node_column_after_date(line, body.data() + body.size());
  }
  if (column == detail_count::kNotUsual) [[unlikely]] column = node_column(body, called_at);
  ++count.node_counts[column];
  if (!count.date_calendar) [[unlikely]] {
    ++tally.left_out_of_week;
    return;
  }
  ++tally.dated_callers;
  if (!count.recent_head.any_day || count.date_day != count.recent_head.newest_day) [[unlikely]] {
    detail_count::count_other_day(count);
  } else {
    ++count.recent_ring[count.date_slot];
  }
  if (hour >= 0 && hour < 24) [[likely]] {
    ++tally.week[count.date_weekday][static_cast<std::size_t>(hour)];
  } else {
    ++tally.left_out_of_week;
  }
}

// A record the window counted on `day`: its node, where the window's nodes are counted.
void count_node_day(DetailCount& count, DayNumber day, std::string_view body,
                    std::size_t called_at);

// Adds what `part` counted over a later part of the same log into `into`, both of the same kind.
void merge_detail_count(DetailCount& into, const DetailCount& part);

// The tally of what count counted; window: the scan's window of the last days, or null.
void finish_detail_count(const DetailCount& count, const DayWindow* window, DetailTally& tally);

}  // namespace korven::analysis
