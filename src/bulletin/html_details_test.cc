/*
 * Checks the web page's sections below the chart along two routes. The share and shade arithmetic
 * is called directly with small tables of cases, while everything else is rendered as a whole page
 * from a fixture and searched for exact pieces of markup, since the functions that write the
 * separate sections are local to their source file. A test that needs unusual data loads a
 * fixture, overwrites its tally or details and renders again, so the order of those assignments
 * matters. The last test sets the counts to their 32-bit limit to bound the page's size.
 */
#include "bulletin/html_details.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "bulletin/html_bulletin.h"
#include "bulletin/html_colours.h"
#include "platform/bulletin_file.h"
#include "tests/support/bulletin_fixture.h"

namespace korven::bulletin::html_details {
namespace {

using test_inputs::Fixture;
using test_inputs::load_fixture;
using test_inputs::widest_page_fixture;
using test_inputs::render;

std::string page_of(const Fixture& fixture) { return render(write_html_bulletin, fixture); }

// The page below its chart, as the expected page_*.htm files hold it.
std::string below_chart(const std::string& page) {
  // The 11 is the length of the searched text: nine characters of closing tag plus CR and LF.
  // Rendered pages end their lines in CR LF although the writers' strings hold a bare LF, so
  // searches that span a line end must use both characters.
  const std::size_t start = page.find("</figure>\r\n") + 11;
  return page.substr(start, page.find("</main>") - start);
}

TEST(HtmlDetails, PageBelowTheChartIsTheComposedOne) {
  for (const char* name : {"page_month", "page_short", "page_single", "page_empty"}) {
    const Fixture fixture = load_fixture(name);
    ASSERT_TRUE(fixture.has_details) << name;
    // The comparison is byte for byte, so a change to the wording, markup or order of these
    // sections also needs the expected files changed.
    EXPECT_EQ(below_chart(page_of(fixture)),
              korven::testing::read_file(test_inputs::data_path(std::string(name) + ".htm")))
        << name;
  }
}

// Without the details the page is the chart, the hours' table with its shares and the busiest
// and quietest hours: the same page as with them, less their section.
TEST(HtmlDetails, WithoutDetailsOnlyWhatTheHoursTellIsShown) {
  Fixture fixture = load_fixture("page_month");
  const std::string with = page_of(fixture);
  fixture.has_details = false;
  const std::string without = page_of(fixture);
  const std::size_t start = with.find("<div class=\"d\">\r\n");
  const std::size_t end = with.find("</main>");
  ASSERT_NE(start, std::string::npos);
  // Cutting the section out of the fuller page must give the other page exactly. This also holds
  // the section to the place directly before the end of main, and keeps the details from altering
  // anything above it.
  EXPECT_EQ(with.substr(0, start) + with.substr(end), without);
  EXPECT_NE(without.find("<th scope=\"col\">Share (%)</th>"), std::string::npos);
  EXPECT_NE(without.find("<p>Busiest hour: 19:00-19:59, 227 callers."), std::string::npos);
  // These are searched for in the entire page, so none of the four may turn up in its head or
  // style rules either.
  for (const char* detail : {"aria-label=\"Monday", "Average", "Callers per day", "Node"}) {
    EXPECT_EQ(without.find(detail), std::string::npos) << detail;
  }
}

// Only the counts are set: hour_shares adds up its own total and does not read one from the tally.
std::array<std::uint16_t, 24> shares_of(const std::array<std::uint32_t, 24>& counts) {
  analysis::HourTally tally;
  tally.counts = counts;
  return hour_shares(tally);
}

TEST(HtmlDetails, SharesSumToExactlyAHundredByLargestRemainder) {
  constexpr std::uint32_t kMost = 4294967295U;
  const struct {
    const char* what;
    std::array<std::uint32_t, 24> counts;
    std::array<std::uint16_t, 24> shares;
  } cases[] = {
      {"no callers", {}, {}},
      {"all in one hour", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000}},
      // 333.3 each: the spare tenth goes to the earliest.
      {"three equal hours", {0, 5, 5, 5}, {0, 334, 333, 333}},
      // 142.86 each: six spare tenths, to the six earliest.
      {"seven equal hours", {1, 1, 1, 1, 1, 1, 1}, {143, 143, 143, 143, 143, 143, 142}},
      // 2, 1 and 997 of 1000 callers: no rounding.
      {"exact tenths", {2, 0, 1, 997}, {2, 0, 1, 997}},
      // 1 of 3001 is 0.333 tenths, 3000 are 999.667: the larger remainder wins, not the earlier.
      {"the larger remainder", {1, 3000}, {0, 1000}},
      {"one caller of many", {1, 2000, 0, 1999}, {0, 500, 0, 500}},
      {"every hour at the most",
       {kMost, kMost, kMost, kMost, kMost, kMost, kMost, kMost, kMost, kMost, kMost, kMost,
        kMost, kMost, kMost, kMost, kMost, kMost, kMost, kMost, kMost, kMost, kMost, kMost},
       {42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 41, 41, 41, 41, 41, 41,
        41, 41}},
  };
  // In the last case each share is 1000/24, or 41.67 tenths. Rounding down gives 24 times 41,
  // which is 984, and the 16 missing tenths go to the first 16 hours because all remainders are
  // equal.
  for (const auto& c : cases) {
    const std::array<std::uint16_t, 24> got = shares_of(c.counts);
    EXPECT_EQ(got, c.shares) << c.what;
    const unsigned sum = std::accumulate(got.begin(), got.end(), 0U);
    const bool any = std::any_of(c.counts.begin(), c.counts.end(), [](auto n) { return n > 0; });
    EXPECT_EQ(sum, any ? 1000U : 0U) << c.what;
  }
  // Each share is within a tenth of the exact one.
  std::array<std::uint32_t, 24> counts{};
  // The product wraps in 32 bits, which gives scattered but repeatable counts from 0 to 13 times
  // the seed. Hours 17 to 23 shift by the same amounts as hours 0 to 6, so equal counts, and with
  // them equal remainders, occur for each seed.
  for (std::uint32_t seed = 1; seed < 200; ++seed) {
    std::uint64_t total = 0;
    for (std::size_t hour = 0; hour < 24; ++hour) {
      counts[hour] = (seed * 2654435761U >> (hour % 17)) % (seed * 13 + 1);
      total += counts[hour];
    }
    const std::array<std::uint16_t, 24> got = shares_of(counts);
    if (total == 0) continue;
    EXPECT_EQ(std::accumulate(got.begin(), got.end(), 0U), 1000U) << seed;
    for (std::size_t hour = 0; hour < 24; ++hour) {
      const double exact = 1000.0 * counts[hour] / static_cast<double>(total);
      // The bound is strict. Rounding down loses less than one tenth, and an hour gains at most
      // one, and only if it had a remainder: each remainder is below the total, so fewer tenths
      // are missing than there are hours with a remainder.
      EXPECT_LT(std::abs(got[hour] - exact), 1.0) << seed << " " << hour;
    }
  }
}

TEST(HtmlDetails, PageNamesTheSharesAndExtremes) {
  const struct {
    std::array<std::uint32_t, 24> counts;
    const char* line;
  } cases[] = {
      {{}, "<p>Every hour has 0 callers: no hour is busiest or quietest.</p>"},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       "<p>Every hour has 1 caller: no hour is busiest or quietest. Shares are rounded"},
      {{2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2},
       "<p>Busiest hours: 00:00-00:59 and 23:00-23:59, 2 callers each. Quietest hours: "
       "01:00-01:59, 02:00-02:59, "},
      {{1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3},
       "<p>Busiest hour: 23:00-23:59, 3 callers. Quietest hour: 00:00-00:59, 1 caller. "},
  };
  // The line for no callers runs up to the closing tag, which proves that the sentence on rounding
  // is left out there. The third case has exactly two busiest hours, so they are joined by "and"
  // with no comma.
  for (const auto& c : cases) {
    Fixture fixture = load_fixture("default");
    fixture.set_counts(c.counts);
    const std::string page = page_of(fixture);
    EXPECT_NE(page.find(c.line), std::string::npos) << c.line;
    // The table's foot shows 100.0 only when there are callers; with none, all shares are 0 and so
    // is their sum.
    EXPECT_NE(page.find(fixture.tally.total > 0 ? "<td>100.0</td><td></td></tr></tfoot>"
                                                : "<td>0.0</td><td></td></tr></tfoot>"),
              std::string::npos);
  }
}

TEST(HtmlDetails, ShadeIsTheQuarterOfTheBusiestCell) {
  const struct {
    std::uint32_t count, busiest;
    int shade;
  } cases[] = {
      {0, 0, 0},  {0, 9, 0},   {1, 1, 4},   {1, 4, 1},   {2, 4, 2},   {3, 4, 3},
      {4, 4, 4},  {1, 5, 1},   {2, 5, 2},   {3, 5, 3},   {4, 5, 4},   {25, 100, 1},
      {26, 100, 2}, {75, 100, 3}, {76, 100, 4}, {1, 4294967295U, 1},
      {4294967295U, 4294967295U, 4}, {3221225471U, 4294967295U, 3},
  };
  // The shade is four times the count divided by the busiest, rounded up: 26 of 100 gives 1.04 and
  // so 2, while 25 gives exactly 1. The cases near 4294967295 need the product in 64 bits;
  // 3221225471 is just under three quarters of that and stays at 3.
  for (const auto& c : cases) {
    EXPECT_EQ(shade_of(c.count, c.busiest), c.shade) << c.count << " of " << c.busiest;
  }
}

// Every shade's text reads on it, 4.5:1 or more, and each shade is darker than the one before.
TEST(HtmlDetails, ShadesKeepTheirTextReadable) {
  // Starts above 1.0, the highest luminance in the table, so that the first shade passes the
  // comparison below.
  double previous = 2.0;
  for (const Shade& shade : kShades) {
    html_colours::Pen pen;
    // A palette index from 8 up is the bright form of the colour eight lower, so 15 becomes
    // foreground 7 with bright set. The pen's own background stays at its default, which makes
    // contrasts use the shade's background passed to it.
    pen.foreground = shade.foreground % 8;
    pen.bright = shade.foreground >= 8;
    EXPECT_TRUE(html_colours::contrasts(pen, shade.background, html_colours::kTextContrast))
        << shade.foreground << " on " << shade.background;
    const double luminance = html_colours::kLuminance[static_cast<std::size_t>(shade.background)];
    EXPECT_LT(luminance, previous);
    previous = luminance;
  }
}

// The days of a period shorter than kRecentDays are its own; a longer one shows its last 31,
// each with its date's name.
TEST(HtmlDetails, DaysAreTheLastOfThePeriod) {
  Fixture fixture = load_fixture("page_month");
  std::string page = page_of(fixture);
  EXPECT_NE(page.find("<caption>Callers per day, the last 31 days of the period</caption>"),
            std::string::npos);
  // 31 days ending on 03/14/94 are 17 in February and 14 in March, so 02/12/94 is the first row
  // and the day before it must have none.
  EXPECT_EQ(page.find(">02/11/94</th>"), std::string::npos);
  EXPECT_NE(page.find("<th scope=\"row\">02/12/94</th><td aria-label=\"02/12/94: 66 callers\">"),
            std::string::npos);
  EXPECT_NE(page.find("<td aria-label=\"03/14/94: 78 callers\">78</td>"), std::string::npos);
  // A period across a new year, and one of the last day the dates reach.
  fixture.details.oldest_day = fixture.details.newest_day - 40;
  // The last slot of recent belongs to newest_day and the earlier slots count back from it, so
  // moving newest_day gives all 31 slots new dates. Thirty days before 01/02/00 is 12/03/99.
  analysis::read_calendar_date("01/02/00", fixture.details.newest_day);
  fixture.details.recent.fill(1);
  page = page_of(fixture);
  EXPECT_NE(page.find("\"12/03/99: 1 caller\""), std::string::npos);
  EXPECT_NE(page.find("\"01/02/00: 1 caller\""), std::string::npos);
  analysis::read_calendar_date("12/31/79", fixture.details.newest_day);
  // With both ends on the same day only the last slot is shown. Its count is then also the
  // busiest, hence the full bar.
  fixture.details.oldest_day = fixture.details.newest_day;
  page = page_of(fixture);
  EXPECT_NE(page.find("<caption>Callers per day, the last 1 day of the period</caption>\r\n"
                      "<thead><tr><th scope=\"col\">Date</th><th scope=\"col\">Callers</th>"
                      "<th scope=\"col\" class=\"b\">Bar</th></tr></thead>\r\n<tbody>\r\n"
                      "<tr><th scope=\"row\">12/31/79</th><td aria-label=\"12/31/79: 1 caller\">"
                      "1</td><td class=\"b\"><span style=\"width:100.0%\"></span></td></tr>\r\n"
                      "</tbody>"),
            std::string::npos);
  EXPECT_NE(page.find("over the one day 12/31/79 ("), std::string::npos);
}

// Nodes with callers are listed one by one up to 40, the busiest; the rest share a row.
TEST(HtmlDetails, NodesAreListedUpToForty) {
  Fixture fixture = load_fixture("page_single");
  analysis::DetailTally& d = fixture.details;
  // The nodes used are the multiples of 6 from 0 to 246, all below the 256 counted singly, with
  // 100 to 104 callers each.
  for (std::size_t node = 0; node < 42; ++node) {
    d.node_callers[node * 6] = static_cast<std::uint32_t>(100 + node % 5);
  }
  // 42 nodes, nine of them with the fewest callers, 100: the two of those on the highest
  // nodes, 210 and 240, are the ones not listed.
  d.higher_node_callers = 7;
  d.no_node_callers = 1;
  const std::string page = page_of(fixture);
  for (std::size_t node = 0; node < 42; ++node) {
    // The opening quote limits the match to the accessible name, and the colon keeps node 6 from
    // matching node 60.
    const std::string name = "\"Node " + std::to_string(node * 6) + ": ";
    EXPECT_EQ(page.find(name) != std::string::npos, node * 6 != 210 && node * 6 != 240) << name;
  }
  EXPECT_NE(page.find("<th scope=\"row\">Node 246</th>"), std::string::npos);
  // The shared row's 200 callers exceed any single node's 104, so that row sets the scale and has
  // the full bar.
  EXPECT_NE(page.find("<tr><th scope=\"row\">2 other nodes</th><td aria-label=\"2 other nodes: "
                      "200 callers\">200</td><td class=\"b\"><span style=\"width:100.0%\">"),
            std::string::npos);
  EXPECT_LT(page.find("2 other nodes"), page.find("\"Nodes 256-65535: 7 callers\""));
  EXPECT_LT(page.find("Nodes 256-65535"), page.find("\"No node: 1 caller\""));
  // Being busiest decides which nodes are listed, not their order: rows follow the node number, so
  // node 0 precedes the busier node 6.
  EXPECT_LT(page.find("\"Node 0: 100 callers\""), page.find("\"Node 6: 101 callers\""));
}

// An in-place bulletin holds at most kBulletinRoom bytes: the largest page, every detail at its
// widest, must fit.
TEST(HtmlDetails, LargestPageFitsABulletin) {
  Fixture fixture = widest_page_fixture();
  analysis::DetailTally& d = fixture.details;
  for (auto& day : d.week) day.fill(4294967295U);
  d.left_out_of_week = 4294967295U;
  d.any_day = true;
  d.oldest_day = 0;
  d.newest_day = 36524;
  d.dated_callers = 4294967295U;
  d.recent.fill(4294967295U);
  // With all nodes equal the lower ones are picked, so 0 to 39 are listed and 216 share a row.
  // Their sum, 216 times 4294967295, no longer fits in 32 bits, which tests the 64-bit sum and its
  // decimal output.
  d.node_callers.fill(4294967295U);
  d.higher_node_callers = 4294967295U;
  d.no_node_callers = 4294967295U;
  fixture.has_details = true;
  const std::string page = page_of(fixture);
  EXPECT_LT(page.size(), platform::kBulletinRoom);
  EXPECT_NE(page.find("Node 39: 4294967295 callers"), std::string::npos);
  EXPECT_NE(page.find("216 other nodes: 927712935720 callers"), std::string::npos);
  EXPECT_NE(page.find("No node: 4294967295 callers"), std::string::npos);
}

}  // namespace
}  // namespace korven::bulletin::html_details
