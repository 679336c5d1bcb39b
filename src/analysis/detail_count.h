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
#include "analysis/tally.h"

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
  // Over the whole log, the records since the last change of date text (a stretch) are taken into
  // the week, the dated callers and the last days from the scan's hour tally at the stretch's
  // end: where the tally stood when it began, and the unusable records counted since.
  std::array<std::uint32_t, 24> hours_before{};
  std::uint32_t total_before = 0;
  std::uint32_t unusable_since = 0;
  // The stretch's date text: whether it is a calendar date, its day, weekday and slot of the
  // ring. Not known: no date could be read (a line too short), or no stretch began.
  std::uint64_t date_bytes = 0;
  bool date_known = false;
  bool date_calendar = false;
  DayNumber date_day = 0;
  std::size_t date_weekday = 0;
  std::size_t date_slot = 0;
  // Under a window: the counts per node of its days, and their ring's newest day; the day the
  // ring took last and its slot, which stay its own until the ring takes another.
  std::span<NodeCounts> node_days;
  DayRingHead node_head{};
  bool node_day_known = false;
  DayNumber node_day = 0;
  std::size_t node_slot = 0;
};

// Starts count from zero; node_days: the slots of the window's days (as many as it has), or empty
// when the scan counts the whole log or a window's nodes are not asked for.
void start_detail_count(DetailCount& count, std::span<NodeCounts> node_days);

// The node column of a node as node_of_line reads it.
[[gnu::always_inline]] inline std::size_t node_column(std::uint32_t node) {
  if (node < kCountedNodes) return node;
  return node == kNoNode ? kNoNodeColumn : kHigherNodeColumn;
}

// Over the whole log: takes the stretch of records that ends here into the details, `tally` the
// hour tally that counted them, and begins a stretch of no date.
void end_date_stretch(DetailCount& count, const HourTally& tally);

// Over the whole log: the count's stretch begins anew where `tally` stands, after the ranges'
// tallies were added into it.
void rebase_detail_count(DetailCount& count, const HourTally& tally);

namespace detail_count {

// Ends the stretch, and begins one of that date text.
void begin_date_stretch(DetailCount& count, const HourTally& tally, std::uint64_t bytes);

}  // namespace detail_count

// A counted record of the whole log whose called-at line is not usable.
[[gnu::always_inline]] inline void count_unusable_details(DetailCount& count) {
  ++count.unusable_since;
  ++count.tally.left_out_of_week;
  ++count.node_counts[kNoNodeColumn];
}

// A counted record of the whole log, its usable called-at line `body`, whose first " called at "
// starts at called_at, on `node` (node_of_line's); before `tally` counts it.
[[gnu::always_inline]] inline void count_details(DetailCount& count, const HourTally& tally,
                                                 std::string_view body, std::size_t called_at,
                                                 std::uint32_t node) {
  ++count.node_counts[node_column(node)];
  if (called_at + kDateOffset + kDateLength > body.size()) [[unlikely]] {
    end_date_stretch(count, tally);  // no date: no calendar date
    return;
  }
  std::uint64_t bytes = 0;
  std::memcpy(&bytes, body.data() + called_at + kDateOffset, kDateLength);
  if (!count.date_known || bytes != count.date_bytes) [[unlikely]] {
    detail_count::begin_date_stretch(count, tally, bytes);
  }
}

namespace detail_count {

// A record the window counted on a day other than the one its node ring took last.
void count_node_other_day(DetailCount& count, DayNumber day, std::uint32_t node);

}  // namespace detail_count

// A record the window counted on `day`: its node (node_of_line's).
[[gnu::always_inline]] inline void count_node_day(DetailCount& count, DayNumber day,
                                                  std::uint32_t node) {
  if (!count.node_day_known || day != count.node_day) [[unlikely]] {
    detail_count::count_node_other_day(count, day, node);
    return;
  }
  ++count.node_days[count.node_slot][node_column(node)];
}

// Adds what `part` counted over a later part of the same log into `into`, both of the same kind;
// over the whole log, part's stretch ended.
void merge_detail_count(DetailCount& into, const DetailCount& part);

// The tally of what count counted; window: the scan's window of the last days, or null (then
// its stretch ended).
void finish_detail_count(const DetailCount& count, const DayWindow* window, DetailTally& tally);

}  // namespace korven::analysis
