/*
 * Scans small logs written out here and compares the details with tallies worked out by hand, over
 * the whole log and under windows of the last days. The parameterized tests run on both scan
 * paths, which must agree with the same expected values. A log is a header followed by two-line
 * records, and an expected result lists just its nonzero entries. Other tests compare the node a
 * scan finds with the one node_of_line reads, and check that nodes leave a window together with
 * their days.
 */
#include "analysis/detail_count.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "analysis/day_window.h"
#include "analysis/log_markers.h"
#include "analysis/node_filter.h"
#include "tests/support/log_scan.h"

namespace korven::analysis {
namespace {

// Turns a date of the tables into its day number. It uses EXPECT, since ASSERT cannot be used in a
// function that returns a value, so a mistyped date is reported and the test goes on with -1.
DayNumber day_of(const char* date) {
  DayNumber day = -1;
  EXPECT_TRUE(read_calendar_date(date, day)) << date;
  return day;
}

TEST(DetailCount, WeekdayOfKnownDates) {
  // Weekdays run from 0 for Monday to 6 for Sunday. Day 0, 01/01/80, is a Tuesday and gives 1. The
  // last day, 12/31/79, is day 36524, and 36524 % 7 is 5, so it lies five weekdays after Tuesday,
  // on Sunday. The cases also cross the century and the leap day of 2000.
  const std::pair<const char*, std::size_t> cases[] = {
      {"01/01/80", 1}, {"03/14/94", 0}, {"03/19/94", 5}, {"03/20/94", 6},
      {"12/31/99", 4}, {"01/01/00", 5}, {"02/29/00", 1}, {"12/31/79", 6},
  };
  for (const auto& [date, weekday] : cases) EXPECT_EQ(weekday_of(day_of(date)), weekday) << date;
}

// The header carries a date of its own, which must not count as a caller's: the cases without a
// record expect no day at all.
const std::string kHeader = ">>> This callers log was started at 09:00:00 on 03/01/94\r\n";

std::string record(int number, const std::string& called_at_line) {
  return "CALLER #" + std::to_string(number) + "\r\n" + called_at_line + "\r\n";
}

// Weekdays: 03/14/94 and 03/21/94 Monday, 03/15 Tuesday, 03/16 Wednesday, 03/19 Saturday,
// 03/20 Sunday.
const std::string kWeekLog =
    kHeader + record(1, "Al called at 14:05:33 on 03/14/94 using Node 1") +
    record(2, "Bo called at 14:59:59 on 03/14/94 using Node 1") +
    record(3, "Cy called at 00:10:00 on 03/20/94 using Node 0") +
    record(4, "Di called at 23:00:00 on 03-19-94 using Node 255") +
    record(5, "Ed called at 99:00:00 on 03/15/94 using Node 256") +      // no such hour
    record(6, "Fy called at 10:00:00 on 02/30/94 using Node 65535") +    // no such date
    record(7, "Gi called at 10:00:00 on 03/16/94 using Node 65536") +    // no such node
    record(8, "Hu called at 11:00:00 on 03/16/94 using Node ") +         // no number
    record(9, "Io called at 12:00:00 on 03/16/94 and no node") +         // counted in no hour
    record(10, "Sysop called at 23:40:10 on 03/21/94 using Node 1 LOCAL LOG ON");

// One nonzero cell of the week, with weekday 0 for Monday.
struct Cell {
  std::size_t weekday, hour;
  std::uint32_t count;
};
// What a scan should find, written sparsely: a cell, recent day or node that is not listed is
// expected to be zero, so a count that lands in the wrong place fails as well as one that is
// missing.
struct Expected {
  std::vector<Cell> week;
  std::uint32_t left_out;
  const char* oldest;  // "" for none
  const char* newest;
  std::uint32_t dated;
  std::vector<std::pair<std::size_t, std::uint32_t>> recent;  // index, count
  std::vector<std::pair<std::size_t, std::uint32_t>> nodes;   // node, count
  std::uint32_t higher, no_node;
};

void expect_details(const DetailTally& found, const Expected& e) {
  DetailTally expected;
  for (const Cell& cell : e.week) expected.week[cell.weekday][cell.hour] = cell.count;
  expected.left_out_of_week = e.left_out;
  // An empty oldest date means that no day was counted; newest is then not read and may be empty
  // too.
  expected.any_day = *e.oldest != '\0';
  if (expected.any_day) {
    expected.oldest_day = day_of(e.oldest);
    expected.newest_day = day_of(e.newest);
  }
  expected.dated_callers = e.dated;
  for (const auto& [index, count] : e.recent) expected.recent[index] = count;
  for (const auto& [node, count] : e.nodes) expected.node_callers[node] = count;
  expected.higher_node_callers = e.higher;
  expected.no_node_callers = e.no_node;
  expect_same_details(found, expected);
}

class DetailScan : public ::testing::TestWithParam<ScanPath> {};

// The generator names the two runs of each test, so that a failure shows which path it came from.
INSTANTIATE_TEST_SUITE_P(BothPaths, DetailScan,
                         ::testing::Values(ScanPath::kFast, ScanPath::kByLines),
                         [](const ::testing::TestParamInfo<ScanPath>& path) {
                           return path.param == ScanPath::kFast ? "Fast" : "ByLines";
                         });

// In the whole of kWeekLog, record 6 has no calendar date and record 9 is not usable, which leaves
// 8 dated callers out of 10. Record 5 is dated but has hour 99, so records 5, 6 and 9 are the 3
// left out of the week, and the other 7 fill its cells. By node, 5 records fall on nodes 0 to 255,
// 2 on higher ones and 3 on none, again 10.
TEST_P(DetailScan, TalliesCheckedByHand) {
  // With days at 0 the whole log counts. An index of recent is 30 less the days before the newest
  // counted day: 03/14 has index 23 when that day is 03/21, but 24 once the local logon is left
  // out and 03/20 is the newest. In the case of 31 days, 02/19 is 30 days before 03/21 and gets
  // index 0, while 02/18 drops out of recent yet stays in the week and the dated callers.
  struct Case {
    const char* what;
    std::string log;
    bool skip_local_logons;
    std::uint32_t days;
    const char* nodes;  // "" for every node
    Expected expected;
  };
  // recent[30] is the newest day's.
  const Case cases[] = {
      {"the whole log", kWeekLog, false, 0, "",
       {{{0, 14, 2}, {6, 0, 1}, {5, 23, 1}, {2, 10, 1}, {2, 11, 1}, {0, 23, 1}},
        3, "03/14/94", "03/21/94", 8,
        {{30, 1}, {29, 1}, {28, 1}, {25, 2}, {24, 1}, {23, 2}},
        {{0, 1}, {1, 3}, {255, 1}}, 2, 3}},
      {"the local logon left out", kWeekLog, true, 0, "",
       {{{0, 14, 2}, {6, 0, 1}, {5, 23, 1}, {2, 10, 1}, {2, 11, 1}},
        3, "03/14/94", "03/20/94", 7,
        {{30, 1}, {29, 1}, {26, 2}, {25, 1}, {24, 2}},
        {{0, 1}, {1, 2}, {255, 1}}, 2, 3}},
      {"nodes 0 and 255", kWeekLog, false, 0, "0,255",
       {{{6, 0, 1}, {5, 23, 1}}, 0, "03/19/94", "03/20/94", 2, {{30, 1}, {29, 1}},
        {{0, 1}, {255, 1}}, 0, 0}},
      {"nodes 256 and 65535: one in no hour, one on no date", kWeekLog, false, 0, "256,65535",
       {{}, 2, "03/15/94", "03/15/94", 1, {{30, 1}}, {}, 2, 0}},
      {"three days", kWeekLog, false, 3, "",
       {{{6, 0, 1}, {5, 23, 1}, {0, 23, 1}}, 0, "03/19/94", "03/21/94", 3,
        {{30, 1}, {29, 1}, {28, 1}}, {{0, 1}, {1, 1}, {255, 1}}, 0, 0}},
      {"three days, the local logon's day left out but still the window's", kWeekLog, true, 3, "",
       {{{6, 0, 1}, {5, 23, 1}}, 0, "03/19/94", "03/20/94", 2, {{30, 1}, {29, 1}},
        {{0, 1}, {255, 1}}, 0, 0}},
      {"seven days on nodes 1 and 256: the hour outside the day, the older days gone",
       kWeekLog, false, 7, "1,256",
       {{{0, 23, 1}}, 1, "03/15/94", "03/21/94", 2, {{30, 1}, {24, 1}}, {{1, 1}}, 1, 0}},
      {"seven days on node 65535, whose one record has no calendar date", kWeekLog, false, 7,
       "65535",
       {{}, 0, "", "", 0, {}, {}, 0, 0}},
      {"the last 31 days of a longer log, its dates in any order",
       kHeader + record(1, "A called at 01:00:00 on 03/21/94 using Node 1") +
           record(2, "B called at 02:00:00 on 01/01/94 using Node 1") +
           record(3, "C called at 03:00:00 on 02/19/94 using Node 1") +
           record(4, "D called at 04:00:00 on 02/18/94 using Node 1") +
           record(5, "E called at 05:00:00 on 03/01/94 using Node 1"),
       false, 0, "",
       {{{0, 1, 1}, {5, 2, 1}, {5, 3, 1}, {4, 4, 1}, {1, 5, 1}}, 0, "01/01/94", "03/21/94", 5,
        {{30, 1}, {10, 1}, {0, 1}}, {{1, 5}}, 0, 0}},
      {"the first days of the calendar: none before them",
       kHeader + record(1, "A called at 01:00:00 on 01/02/80 using Node 1") +
           record(2, "B called at 02:00:00 on 01/01/80 using Node 1"),
       false, 0, "",
       {{{1, 2, 1}, {2, 1, 1}}, 0, "01/01/80", "01/02/80", 2, {{30, 1}, {29, 1}}, {{1, 2}}, 0, 0}},
      {"the same under a window", kHeader + record(1, "A called at 01:00:00 on 01/02/80 using Node 1") +
           record(2, "B called at 02:00:00 on 01/01/80 using Node 1"),
       false, 40, "",
       {{{1, 2, 1}, {2, 1, 1}}, 0, "01/01/80", "01/02/80", 2, {{30, 1}, {29, 1}}, {{1, 2}}, 0, 0}},
      {"no record", kHeader, false, 0, "", {{}, 0, "", "", 0, {}, {}, 0, 0}},
      {"no record under a window", kHeader, false, 7, "", {{}, 0, "", "", 0, {}, {}, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The list is passed on only when the case names nodes; otherwise the scan gets null and takes
    // every node.
    NodeList nodes;
    if (*c.nodes != '\0') {
      ASSERT_TRUE(read_node_list(c.nodes, nodes));
    }
    const ScanOutcome outcome = scan_log(c.log, c.skip_local_logons, GetParam(), 4096, c.days,
                                         *c.nodes != '\0' ? &nodes : nullptr, true);
    expect_details(outcome.details, c.expected);
    // The same records as the chart's: each is in one cell of the week or left out of it, and
    // on one node (or none).
    std::uint32_t in_week = outcome.details.left_out_of_week;
    for (const auto& day : outcome.details.week) {
      for (const std::uint32_t count : day) in_week += count;
    }
    // For seven days on nodes 1 and 256, one cell (Monday at 23) and one record left out (hour 99
    // on 03/15) make the total of 2. The two records of 03/14 on node 1 are a day too old and are
    // in neither number.
    EXPECT_EQ(in_week, outcome.tally.total);
    // Asked for or not, the hours are the same.
    const ScanOutcome without = scan_log(c.log, c.skip_local_logons, GetParam(), 4096, c.days,
                                         *c.nodes != '\0' ? &nodes : nullptr, false);
    EXPECT_EQ(without.tally.counts, outcome.tally.counts);
    EXPECT_EQ(without.tally.total, outcome.tally.total);
  }
}

// The node of a called-at line read at once where the line is the usual one, by the full rules
// where it is not: the same node either way, over the whole log and under a window, in the
// details and for --node.
TEST_P(DetailScan, NodeOfEveryShapeOfLine) {
  // The lines carry no expected node, because node_of_line supplies it below; a new shape needs
  // just its text here. Each must contain the called-at marker, as the position found is passed on
  // unchecked.
  const char* const lines[] = {
      "A called at 14:05:33 on 03/14/94 using Node 12",
      "A called at 14:05:33 on 03/14/94 using Node 12 at 2400 baud",
      "A called at 14:05:33 on 03/14/94 using Node 000001",
      "A called at 14:05:33 on 03/14/94 using Node 65535x",
      "A called at 14:05:33 on 03/14/94 using Node 65536",
      "A called at 14:05:33 on 03/14/94 using Node 99999",
      "A called at 14:05:33 on 03/14/94 using Node 123456",
      "A called at 14:05:33 on 03/14/94 using Node 256",
      "A called at 14:05:33 on 03/14/94 using Node 4 using Node 5",
      "A called at 14:05:33 on 03/14/94 using Node x using Node 5",
      "A called at 14:05:33 on 03/14/94 using Node ",
      "A called at using Node 7 03/14/94 using Node 3",
      "A called at  using Node 7 3/14/94 using Node 3",
      "A called at 1 using Node 8 03/14/94 using Node 2",
      "A called at 14:05:33 using Node 6 on 03/14/94 using Node 2",
      // An earlier marker that ends in the space the one after the date begins with.
      "A called at 14:05:33X using Node using Node 2",
      // One before a calendar date, whose first digits are its node.
      "A called at  using Node 03/14/94 using Node 5",
      "A called at 14:05:33 on 03/14/94  using Node 9",
      "A called at 14:05:33 on 03-14-94 using Node 1",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    const std::string body(line);
    const std::uint32_t node = node_of_line(body, body.find(kCalledAtMarker));
    // The two lengths reach different counters: 0 goes through the node counts of the whole log, 7
    // through the ring of node counts by day.
    for (const std::uint32_t days : {0U, 7U}) {
      const ScanOutcome outcome =
          scan_log(kHeader + record(1, body), false, GetParam(), 4096, days, nullptr, true);
      if (days > 0 && outcome.tally.total == 0) continue;  // no calendar date: not in a window
      std::array<std::uint32_t, kCountedNodes> nodes{};
      // For a higher node or none the array stays all zero, so the scan must not have put the
      // record on a low node as well.
      if (node < kCountedNodes) nodes[node] = 1;
      EXPECT_EQ(outcome.details.node_callers, nodes) << days;
      EXPECT_EQ(outcome.details.higher_node_callers, node >= kCountedNodes && node != kNoNode ? 1u : 0u);
      EXPECT_EQ(outcome.details.no_node_callers, node == kNoNode ? 1u : 0u);
      // --node: on its node only, and on no node without a number.
      NodeList its_node, other_node;
      // A line without a node is tried with nodes 0 and 1, and neither may take it; in particular,
      // "no node" must not pass for node 0.
      ASSERT_TRUE(read_node_list(std::to_string(node == kNoNode ? 0 : node), its_node));
      // The remainder brings the number after the highest node back to 0, so the list stays
      // readable. For node 12 the other node is 13.
      ASSERT_TRUE(read_node_list(std::to_string(node == kNoNode ? 1 : (node + 1) % (kHighestNode + 1)), other_node));
      EXPECT_EQ(scan_log(kHeader + record(1, body), false, GetParam(), 4096, days, &its_node)
                    .tally.total,
                node == kNoNode ? 0u : 1u)
          << days;
      EXPECT_EQ(scan_log(kHeader + record(1, body), false, GetParam(), 4096, days, &other_node)
                    .tally.total,
                0u)
          << days;
    }
  }
}

// A window's records may leave it as its newest day moves on, and the nodes of a day leave with
// it; a later date of no counted record moves it all the same.
TEST_P(DetailScan, NodesLeaveTheWindowWithTheirDays) {
  // Record 2 moves the three-day window to 03/10 to 03/12, and record 3 is out of order but inside
  // it. Record 4 is on node 9, so it only moves the window on to 03/13, and 03/10 leaves. The ring
  // of nodes never takes 03/13 and still holds 03/10, so the finish must skip that day: node 3
  // then has 1 caller, from 03/11, and not 2.
  const std::string log =
      kHeader + record(1, "A called at 01:00:00 on 03/10/94 using Node 3") +
      record(2, "B called at 02:00:00 on 03/12/94 using Node 4") +
      record(3, "C called at 03:00:00 on 03/11/94 using Node 3") +
      record(4, "D called at 04:00:00 on 03/13/94 using Node 9") +  // not counted: --node 3,4
      record(5, "E called at 05:00:00 on 03/09/94 using Node 4");   // older than the window
  // Leaving out node 9 is what makes record 4 a date that is seen but not counted.
  NodeList nodes;
  ASSERT_TRUE(read_node_list("3,4", nodes));
  // The newest counted day is 03/12, though the window ends on 03/13, so index 30 of recent
  // belongs to 03/12 and 29 to 03/11.
  const ScanOutcome outcome = scan_log(log, false, GetParam(), 4096, 3, &nodes, true);
  // The window is 03/11 to 03/13.
  expect_details(outcome.details, {{{4, 3, 1}, {5, 2, 1}}, 0, "03/11/94", "03/12/94", 2,
                                   {{30, 1}, {29, 1}}, {{3, 1}, {4, 1}}, 0, 0});
}

}  // namespace
}  // namespace korven::analysis
