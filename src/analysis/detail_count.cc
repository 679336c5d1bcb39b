/*
 * Builds the details of a callers log: records by weekday and hour, by recent day and by node.
 * Over the whole log, records that share a date text form a stretch, and at its end the growth of
 * the scan's hour tally since its start goes into the week, the dated callers and a ring of recent
 * days. Under a window of the last days, the week is instead read from the window at the finish,
 * and the nodes wait in a ring by day, so that they can leave with it. Counts of parts are merged
 * before finishing, and a whole-log count must have its stretch ended before either step.
 */
#include "analysis/detail_count.h"

#include <algorithm>
#include <cstring>

#include "analysis/node_filter.h"

namespace korven::analysis {

namespace {

// The two overloads let merge_ring add slots of either kind: a plain count of the recent days, or
// a day's node columns.
void add_into(std::uint32_t& into, std::uint32_t part) { into += part; }
void add_into(NodeCounts& into, const NodeCounts& part) {
  for (std::size_t column = 0; column < into.size(); ++column) into[column] += part[column];
}

// The slots must not be empty, as the day is divided by their number. Callers name Slot outright,
// because deduction does not look through the conversion from span<Slot> to span<const Slot>.
template <typename Slot>
std::size_t ring_slot(std::span<const Slot> slots, DayNumber day) {
  return static_cast<std::size_t>(static_cast<std::uint32_t>(day) % slots.size());
}

// The oldest day a ring holds; it never reaches before day 0.
template <typename Slot>
DayNumber ring_oldest(const DayRingHead& head, std::span<const Slot> slots) {
  // With 31 slots and newest day 1 the sum is -29, so the ring starts at day 0.
  return std::max<DayNumber>(0, head.newest_day - static_cast<DayNumber>(slots.size()) + 1);
}

// A ring's take of a day, as a DayWindow's: the newest day moves on to it, clearing the slots of
// the days that leave; false when it is older than the ring.
template <typename Slot>
bool take_ring_day(DayRingHead& head, std::span<Slot> slots, DayNumber day) {
  // The first day clears nothing: the slots must already be zero, as start_detail_count leaves
  // them.
  if (!head.any_day) {
    head = {true, day};
    return true;
  }
  // With 31 slots, a move from day 50 to day 52 clears the slots of days 51 and 52, which held
  // days 20 and 21. A move of 31 days or more leaves no old day inside, so everything is cleared
  // once instead of going round the ring repeatedly.
  if (day > head.newest_day) {
    const auto moved = static_cast<std::uint64_t>(day - head.newest_day);
    if (moved >= slots.size()) {
      std::fill(slots.begin(), slots.end(), Slot{});
    } else {
      for (DayNumber gone = head.newest_day + 1; gone <= day; ++gone) {
        slots[ring_slot<Slot>(slots, gone)] = Slot{};
      }
    }
    head.newest_day = day;
    return true;
  }
  // With 31 slots and newest day 50, day 20 is 30 days back and still held, while day 19 is not.
  return static_cast<std::uint64_t>(head.newest_day - day) < slots.size();
}

// Adds a ring over another part of the log into `into`, as merge_day_window does.
template <typename Slot>
void merge_ring(DayRingHead& into_head, std::span<Slot> into, const DayRingHead& part_head,
                std::span<const Slot> part) {
  // This also keeps an empty node ring away from ring_slot, since such a ring never takes a day.
  if (!part_head.any_day) return;
  take_ring_day(into_head, into, part_head.newest_day);
  // Both rings must have the same length, so that a day has the same slot in both. After the take,
  // into's newest day is at least part's, so its oldest is too, and each day visited is one that
  // part still holds. A part wholly older than the ring adds nothing.
  for (DayNumber day = ring_oldest<Slot>(into_head, into); day <= part_head.newest_day; ++day) {
    const std::size_t slot = ring_slot<Slot>(into, day);
    add_into(into[slot], part[slot]);
  }
}

void add_node_counts(DetailTally& tally, const NodeCounts& counts) {
  for (std::size_t node = 0; node < kCountedNodes; ++node) tally.node_callers[node] += counts[node];
  tally.higher_node_callers += counts[kHigherNodeColumn];
  tally.no_node_callers += counts[kNoNodeColumn];
}

void note_day(DetailTally& tally, DayNumber day) {
  // The flag is needed because day 0 is a real date and cannot stand for "none".
  if (!tally.any_day) {
    tally.any_day = true;
    tally.oldest_day = day;
    tally.newest_day = day;
    return;
  }
  tally.oldest_day = std::min(tally.oldest_day, day);
  tally.newest_day = std::max(tally.newest_day, day);
}

// The days of `recent` that end on the tally's newest day, from a ring or a window that holds
// them all.
template <typename DayTotal>
void fill_recent(DetailTally& tally, DayTotal total_of) {
  tally.recent.fill(0);
  if (!tally.any_day) return;
  for (std::size_t i = 0; i < kRecentDays; ++i) {
    const DayNumber day = tally.newest_day - static_cast<DayNumber>(kRecentDays - 1 - i);
    // Days before the oldest must not be looked up: under a 3-day window, the day three before the
    // newest falls in the newest day's own slot and would repeat its count.
    if (day >= tally.oldest_day) tally.recent[i] = total_of(day);
  }
}

// The tally of a window's days: those with a counted record, and their nodes.
void finish_from_window(const DetailCount& count, const DayWindow& window, DetailTally& tally) {
  tally = {};
  if (!window.any_day_seen) return;
  const auto slot_of = [&](DayNumber day) {
    return static_cast<std::size_t>(static_cast<std::uint32_t>(day) % window.days_in_window);
  };
  const DayNumber oldest =
      std::max<DayNumber>(0, window.newest_day - static_cast<DayNumber>(window.days_in_window) + 1);
  for (DayNumber day = oldest; day <= window.newest_day; ++day) {
    const std::size_t slot = slot_of(day);
    const std::uint32_t total = window.day_totals[slot];
    if (total == 0) continue;
    note_day(tally, day);
    tally.dated_callers += total;
    std::uint32_t in_hours = 0;
    for (std::size_t hour = 0; hour < 24; ++hour) {
      tally.week[weekday_of(day)][hour] += window.hour_counts[slot][hour];
      in_hours += window.hour_counts[slot][hour];
    }
    tally.left_out_of_week += total - in_hours;
  }
  fill_recent(tally, [&](DayNumber day) { return window.day_totals[slot_of(day)]; });
  // The nodes' ring lags the window where its newest days' records were not counted: of its
  // days, those the window still holds.
  const DayRingHead& head = count.node_head;
  const std::span<const NodeCounts> node_days = count.node_days;
  if (!head.any_day) return;
  for (DayNumber day = std::max(oldest, ring_oldest<NodeCounts>(head, node_days));
       day <= head.newest_day; ++day) {
    add_node_counts(tally, node_days[ring_slot<NodeCounts>(node_days, day)]);
  }
}

}  // namespace

void start_detail_count(DetailCount& count, std::span<NodeCounts> node_days) {
  count.tally = {};
  count.node_counts.fill(0);
  count.recent_head = {};
  count.recent_ring.fill(0);
  count.hours_before.fill(0);
  count.total_before = 0;
  count.unusable_since = 0;
  // The remaining date and node fields may keep old values: with these flags false, the next dated
  // record or node sets them before they are used.
  count.date_known = false;
  count.date_calendar = false;
  count.node_days = node_days;
  count.node_head = {};
  count.node_day_known = false;
  std::fill(node_days.begin(), node_days.end(), NodeCounts{});
}

void end_date_stretch(DetailCount& count, const HourTally& tally) {
  DetailTally& details = count.tally;
  // Unusable records are in the tally's total but were put in left_out_of_week as they came, so
  // they are taken off here. If the total went from 6 to 9 with one unusable record, the stretch
  // has 2 records.
  const std::uint32_t records = tally.total - count.total_before - count.unusable_since;
  if (records != 0 && !count.date_calendar) {
    details.left_out_of_week += records;
  } else if (records != 0) {
    details.dated_callers += records;
    std::uint32_t in_hours = 0;
    for (std::size_t hour = 0; hour < 24; ++hour) {
      const std::uint32_t callers = tally.counts[hour] - count.hours_before[hour];
      details.week[count.date_weekday][hour] += callers;
      in_hours += callers;
    }
    details.left_out_of_week += records - in_hours;  // hours outside 00 to 23
    note_day(details, count.date_day);
    const std::span<std::uint32_t> ring(count.recent_ring);
    if (take_ring_day(count.recent_head, ring, count.date_day)) ring[count.date_slot] += records;
  }
  rebase_detail_count(count, tally);
}

// Counts between the old marks and `tally` are passed over, so they must already be in the
// details. After a merge this keeps the ranges' records from being taken a second time.
void rebase_detail_count(DetailCount& count, const HourTally& tally) {
  count.hours_before = tally.counts;
  count.total_before = tally.total;
  count.unusable_since = 0;
  count.date_known = false;
  count.date_calendar = false;
}

namespace detail_count {

void begin_date_stretch(DetailCount& count, const HourTally& tally, std::uint64_t bytes) {
  // This must come first, as it files the old stretch under the date fields that are overwritten
  // below.
  end_date_stretch(count, tally);
  std::array<char, kDateLength> text{};
  std::memcpy(text.data(), &bytes, kDateLength);
  count.date_bytes = bytes;
  count.date_known = true;
  // The weekday and slot are used only if this succeeds. 03/14/94 and 03-14-94 differ as bytes and
  // make two stretches, which add up on the same day.
  count.date_calendar = read_calendar_date({text.data(), text.size()}, count.date_day);
  count.date_weekday = weekday_of(count.date_day);
  count.date_slot = static_cast<std::size_t>(static_cast<std::uint32_t>(count.date_day) % kRecentDays);
}

}  // namespace detail_count

namespace detail_count {

void count_node_other_day(DetailCount& count, DayNumber day, std::uint32_t node) {
  if (count.node_days.empty()) return;  // the window's nodes are not asked for
  count.node_day_known = take_ring_day(count.node_head, count.node_days, day);
  if (!count.node_day_known) return;
  count.node_day = day;
  count.node_slot = ring_slot<NodeCounts>(count.node_days, day);
  ++count.node_days[count.node_slot][node_column(node)];
}

}  // namespace detail_count

void merge_detail_count(DetailCount& into, const DetailCount& part) {
  DetailTally& tally = into.tally;
  const DetailTally& more = part.tally;
  for (std::size_t weekday = 0; weekday < kWeekdays; ++weekday) {
    for (std::size_t hour = 0; hour < 24; ++hour) tally.week[weekday][hour] += more.week[weekday][hour];
  }
  tally.left_out_of_week += more.left_out_of_week;
  if (more.any_day) {
    note_day(tally, more.oldest_day);
    note_day(tally, more.newest_day);
  }
  tally.dated_callers += more.dated_callers;
  add_into(into.node_counts, part.node_counts);
  merge_ring<std::uint32_t>(into.recent_head, into.recent_ring, part.recent_head,
                            part.recent_ring);
  merge_ring<NodeCounts>(into.node_head, into.node_days, part.node_head, part.node_days);
  // The merge may have moved the ring and given the remembered slot to another day, so the next
  // record must look its slot up again.
  into.node_day_known = false;
}

void finish_detail_count(const DetailCount& count, const DayWindow* window, DetailTally& tally) {
  if (window != nullptr) {
    finish_from_window(count, *window, tally);
    return;
  }
  tally = count.tally;
  // The copied tally has no nodes yet, since they were counted in node_counts alone. Adding them
  // to the copy leaves count unchanged.
  add_node_counts(tally, count.node_counts);
  const std::span<const std::uint32_t> ring(count.recent_ring);
  fill_recent(tally, [&](DayNumber day) { return ring[ring_slot<std::uint32_t>(ring, day)]; });
}

}  // namespace korven::analysis
