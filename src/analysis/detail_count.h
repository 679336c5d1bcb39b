// The counting of a DetailTally within a scan: record by record over the whole log, or from the
// window's days under a window of the last days, whose records may still leave it as the newest
// day moves on. A range of a parallel scan counts its own, merged in the log's order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "analysis/day_window.h"
#include "analysis/detail_tally.h"

namespace korven::analysis {

// A record's node as a column: nodes 0 to 255, then the higher ones, then no node.
inline constexpr std::size_t kHigherNodeColumn = kCountedNodes;
inline constexpr std::size_t kNoNodeColumn = kCountedNodes + 1;
inline constexpr std::size_t kNodeColumns = kCountedNodes + 2;
using NodeCounts = std::array<std::uint32_t, kNodeColumns>;

// Under a window of the last days, the counts per node of each of its days (1 KiB a day): the
// scan's window and each range's take their days from one store. With a window this long, no
// range scans beside the scan's own.
inline constexpr std::size_t kNodeDayStore = kMaxDays;
using NodeDayStore = std::array<NodeCounts, kNodeDayStore>;

// The newest day of a ring of days, one slot per day by day % its length.
struct DayRingHead {
  bool any_day = false;
  DayNumber newest_day = 0;
};

struct DetailCount {
  // Over the whole log: everything but `recent`, which the ring holds. Under a window: unused.
  DetailTally tally{};
  DayRingHead recent_head{};
  std::array<std::uint32_t, kRecentDays> recent_ring{};
  // The last date text read, kept for the next record, which mostly holds the same.
  std::uint64_t date_bytes = 0;
  bool date_known = false;
  bool date_calendar = false;
  DayNumber date_day = 0;
  // Under a window: the counts per node of its days, and their ring's newest day.
  std::span<NodeCounts> node_days;
  DayRingHead node_head{};
};

// Starts count from zero; node_days: the slots of the window's days (as many as it has), or empty
// when the scan counts the whole log.
void start_detail_count(DetailCount& count, std::span<NodeCounts> node_days);

// A counted record of the whole log, its called-at line `body`, whose first " called at " starts
// at called_at when the line is usable.
void count_details(DetailCount& count, std::string_view body, std::size_t called_at, bool usable);

// A record the window counted on `day`: its node.
void count_node_day(DetailCount& count, DayNumber day, std::string_view body,
                    std::size_t called_at);

// Adds what `part` counted over a later part of the same log into `into`, both of the same kind.
void merge_detail_count(DetailCount& into, const DetailCount& part);

// The tally of what count counted; window: the scan's window of the last days, or null.
void finish_detail_count(const DetailCount& count, const DayWindow* window, DetailTally& tally);

}  // namespace korven::analysis
