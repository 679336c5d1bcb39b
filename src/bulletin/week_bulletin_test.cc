/*
 * Checks the weekday-by-hour bulletins, from the shade arithmetic up to whole screens. The writer
 * tests fill a tally by hand, hang it on a fixture's inputs and run the plain and ANSI writers
 * into memory. The output is then split into lines and compared with expected text or measured
 * against the screen's size. Escape sequences are removed where the two forms are compared, so one
 * expected text serves both.
 */
#include "bulletin/week_bulletin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analysis/chart.h"
#include "analysis/detail_tally.h"
#include "tests/support/bulletin_fixture.h"

namespace korven::bulletin {
namespace {

using test_inputs::dos_lines;
using test_inputs::load_fixture;
using test_inputs::Writer;

// The largest count there is. Four times it does not fit in 32 bits, so the cases using it fail if
// week_shade stops working in 64.
constexpr std::uint32_t kMost = std::numeric_limits<std::uint32_t>::max();

TEST(WeekBulletin, ShadesByQuarterOfTheBusiestCell) {
  struct Case {
    std::uint32_t count, busiest;
    std::size_t shade;
  };
  // The cases sit on both sides of the quarter boundaries. Of 37, a count of 9 gives (36 + 36) /
  // 37 = 1, while 10 gives (40 + 36) / 37 = 2. With a busiest cell of 1 or 2 some shades are
  // skipped: 1 of 1 goes straight to shade 4.
  const Case cases[] = {
      {0, 0, 0},    {0, 8, 0},    {1, 1, 4},    {1, 2, 2},    {2, 2, 4},
      {1, 3, 2},    {2, 3, 3},    {3, 3, 4},    {1, 8, 1},    {2, 8, 1},
      {3, 8, 2},    {4, 8, 2},    {5, 8, 3},    {6, 8, 3},    {7, 8, 4},
      {8, 8, 4},    {9, 37, 1},   {10, 37, 2},  {18, 37, 2},  {19, 37, 3},
      {28, 37, 4},  {1, kMost, 1}, {kMost / 4, kMost, 1}, {kMost / 4 + 1, kMost, 2},
      {kMost - 1, kMost, 4},      {kMost, kMost, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(week_shade(c.count, c.busiest), c.shade) << c.count << " of " << c.busiest;
  }
  // The legend's ranges are those shades: every count of 1 to the busiest in its shade's range.
  for (std::uint32_t busiest = 1; busiest <= 60; ++busiest) {
    for (std::uint32_t count = 1; count <= busiest; ++count) {
      // week_shade rounds up and shade_range rounds its bounds down; this holds the two formulas
      // together. If one changes alone, the legend would give a range that its cells do not match.
      const ShadeRange range = shade_range(week_shade(count, busiest), busiest);
      EXPECT_LE(range.lowest, count) << count << " of " << busiest;
      EXPECT_GE(range.highest, count) << count << " of " << busiest;
    }
    // The top shade must end exactly at the busiest count, or the legend would stop short of it.
    EXPECT_EQ(shade_range(4, busiest).highest, busiest);
  }
}

// The writer's output through a memory stream, its lines without CR LF.
std::vector<std::string> week_lines(Writer writer, const BulletinInputs& in) {
  std::vector<char> memory(1 << 16);
  auto out = std::make_unique<platform::OutStream>();
  platform::attach_memory_out_stream(*out, memory);
  writer(*out, in);
  // The flush comes before the contents are read, and a flush that reports failure fails the
  // calling test.
  EXPECT_TRUE(platform::flush_out_stream(*out));
  return dos_lines(std::string(platform::memory_contents(*out)));
}

// The line as a screen shows it: without its escape sequences and, as the ANSI lines go on in
// their colours up to column 79, without the spaces that end it.
std::string without_escapes(const std::string& line) {
  std::string shown;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1B') {
      // i is left on the closing "m" and the loop's own step moves past it. A sequence without an
      // "m" drops the rest of the line.
      i = line.find('m', i);
      if (i == std::string::npos) break;
      continue;
    }
    shown += line[i];
  }
  // For a line of spaces alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
  // is empty. The ANSI form of the blank line relies on this.
  return shown.substr(0, shown.find_last_not_of(' ') + 1);
}

TEST(WeekBulletin, CellsAndLegendOfAFewCallers) {
  test_inputs::Fixture fixture = load_fixture("default");
  analysis::DetailTally details;
  // With 4 as the busiest count, the counts 1 to 4 give the shades 1 to 4, one count to a shade.
  // The legend thus shows single numbers, not ranges, and both "caller" and "callers".
  details.week[0][0] = 4;   // Monday 00, the busiest
  details.week[3][5] = 3;   // Thursday 05
  details.week[2][12] = 2;  // Wednesday 12
  details.week[6][23] = 1;  // Sunday 23
  details.left_out_of_week = 1;
  BulletinInputs in = fixture.inputs();
  in.details = &details;
  const std::vector<std::string> lines = week_lines(write_week_text_bulletin, in);
  const std::string box = std::string(5, ' ') + "\xB3";
  // The space between the frames is 71 columns: 24 cells of two characters and 23 gaps. The title
  // line fills it as 17 + 36 + 18 and the totals line as 18 + 34 + 19.
  const std::vector<std::string> expected = {
      "     \xDA" + std::string(71, '\xC4') + "\xBF",
      box + std::string(17, ' ') + "Week Usage From 03/01/94 to 03/31/94" + std::string(18, ' ') + "\xB3",
      box + std::string(18, ' ') + "836 Total Callers To Example Board" + std::string(19, ' ') + "\xB3",
      "     \xC3" + std::string(71, '\xC4') + "\xB4",
      " Mon \xB4\xDB\xDB" + std::string(23 * 3, ' ') + "\xB3",
      " Tue \xB4" + std::string(71, ' ') + "\xB3",
      " Wed \xB4" + std::string(12 * 3, ' ') + "\xB1\xB1" + std::string(11 * 3, ' ') + "\xB3",
      " Thu \xB4" + std::string(5 * 3, ' ') + "\xB2\xB2" + std::string(18 * 3, ' ') + "\xB3",
      " Fri \xB4" + std::string(71, ' ') + "\xB3",
      " Sat \xB4" + std::string(71, ' ') + "\xB3",
      " Sun \xB4" + std::string(23 * 3, ' ') + "\xB0\xB0\xB3",
      "     \xC0\xC2" + [] {
        std::string axis;
        // A tick stands under the first character of each cell, three columns apart. Hour 0's tick
        // is already in the text before, so the loop starts at 1.
        for (int hour = 1; hour < 24; ++hour) axis += "\xC4\xC4\xC2";
        return axis;
      }() + "\xC4\xD9",
      "      00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23",
      "",
      "      \xB0\xB0 1 caller" + std::string(36 - 11, ' ') + "\xB1\xB1 2 callers",
      "      \xB2\xB2 3 callers" + std::string(36 - 12, ' ') + "\xDB\xDB 4 callers",
      "      Left out (no calendar date, or no hour 00 to 23): 1 caller",
  };
  EXPECT_EQ(lines, expected);
  // The ANSI bulletin shows the same, every line in its colours up to column 79.
  const std::vector<std::string> ansi = week_lines(write_week_ansi_bulletin, in);
  std::vector<std::string> shown;
  for (const std::string& line : ansi) shown.push_back(without_escapes(line));
  EXPECT_EQ(shown, expected);
  // Its cells are all in the title colour, as the legend's shades, the frame in the box colour.
  EXPECT_EQ(ansi[4], "\x1B[0;1;37;40m Mon \xB4\x1B[0;1;33;40m\xDB\xDB" +
                         std::string(23 * 3, ' ') + "\x1B[0;1;37;40m\xB3 \x1B[0m");
  EXPECT_EQ(ansi[13], "\x1B[0;1;33;40m" + std::string(79, ' ') + "\x1B[0m");
  EXPECT_EQ(ansi.back(), "\x1B[0;1;33;40m" + expected.back() +
                             std::string(79 - expected.back().size(), ' ') + "\x1B[0m");
}

// The lines under the hours: the legend's entries two a line, no empty line, and the left-out
// line only where some were.
TEST(WeekBulletin, LegendAndLeftOutLines) {
  const std::string left_out_text = "      Left out (no calendar date, or no hour 00 to 23): ";
  const std::string none = "      No callers in the week";
  // Fills the first legend entry up to the second one's start, 36 columns on; width is that of the
  // first entry, such as 11 for two shade characters, a space and "1 caller".
  const auto pad = [](std::size_t width) { return std::string(36 - width, ' '); };
  struct Case {
    std::vector<std::uint32_t> cells;  // Monday from 00 on
    std::uint32_t left_out;
    std::vector<std::string> tail;  // the lines after the hours' numbers
  };
  // The legend depends on the busiest count, not on which shades appear in the grid: 9 and 1 still
  // list all four ranges, with bounds 2, 4, 6 and 9. For a busiest count of 2 the bounds are 0, 1,
  // 1 and 2, so shades 1 and 3 are empty and left out.
  const std::vector<Case> cases = {
      {{}, 0, {"", none}},
      {{}, 2, {"", none, left_out_text + "2 callers"}},
      {{1}, 0, {"", "      \xDB\xDB 1 caller"}},
      {{2, 1}, 1,
       {"", "      \xB1\xB1 1 caller" + pad(11) + "\xDB\xDB 2 callers", left_out_text + "1 caller"}},
      {{3, 2, 1}, 0,
       {"", "      \xB1\xB1 1 caller" + pad(11) + "\xB2\xB2 2 callers", "      \xDB\xDB 3 callers"}},
      {{9, 1}, 0,
       {"", "      \xB0\xB0 1-2 callers" + pad(14) + "\xB1\xB1 3-4 callers",
        "      \xB2\xB2 5-6 callers" + pad(14) + "\xDB\xDB 7-9 callers"}},
  };
  test_inputs::Fixture fixture = load_fixture("default");
  for (const Case& c : cases) {
    analysis::DetailTally details;
    for (std::size_t hour = 0; hour < c.cells.size(); ++hour) details.week[0][hour] = c.cells[hour];
    details.left_out_of_week = c.left_out;
    BulletinInputs in = fixture.inputs();
    in.details = &details;
    for (const Writer writer : {write_week_text_bulletin, write_week_ansi_bulletin}) {
      std::vector<std::string> tail;
      const std::vector<std::string> lines = week_lines(writer, in);
      // The first 13 lines are the box and the hour numbers, as this fixture puts no header line
      // before them.
      for (std::size_t i = 13; i < lines.size(); ++i) tail.push_back(without_escapes(lines[i]));
      EXPECT_EQ(tail, c.tail) << c.cells.size() << " cells, " << c.left_out << " left out";
    }
  }
}

// The largest numbers, the longest board name and node list, a header and a footer: still 80
// columns and 25 rows.
TEST(WeekBulletin, FitsTheScreenWhateverItHolds) {
  for (const char* name : {"default", "custom", "empty"}) {
    SCOPED_TRACE(name);
    test_inputs::Fixture fixture = load_fixture(name);
    fixture.board = std::string(kBoardNameLimit, '\xB2');
    fixture.tally.total = kMost;
    // The padding was worked out for the fixture's own total and board name, so it is computed
    // again after both change; otherwise the lines would not fit the frame.
    analysis::centre_total_line(kMost, fixture.board, fixture.padding);
    analysis::centre_title_line("10000,10001,10002,10003,1", true, fixture.padding);
    fixture.texts.header.assign("HEADER\n");
    fixture.texts.footer.assign("FOOTER\n");
    for (const std::uint32_t busiest : {0U, 1U, 3U, 999U, kMost}) {
      analysis::DetailTally details;
      for (std::size_t weekday = 0; weekday < analysis::kWeekdays; ++weekday) {
        for (std::size_t hour = 0; hour < 24; ++hour) {
          // The cells rise evenly over the week's 168 hours, and the last gets busiest * 168 /
          // 168, exactly the busiest count. The product needs 64 bits when busiest is kMost.
          details.week[weekday][hour] = static_cast<std::uint32_t>(
              (std::uint64_t{busiest} * (weekday * 24 + hour + 1)) / (7 * 24));
        }
      }
      // Ten digits make this the longest left-out line: 56 + 10 + 1 + 7 = 74 columns.
      details.left_out_of_week = kMost;
      BulletinInputs in = fixture.inputs();
      in.details = &details;
      for (const Writer writer : {write_week_text_bulletin, write_week_ansi_bulletin}) {
        const std::vector<std::string> lines = week_lines(writer, in);
        EXPECT_LE(lines.size(), 25U);
        EXPECT_EQ(lines.front(), "HEADER");
        EXPECT_EQ(lines.back(), "FOOTER");
        for (const std::string& line : lines) {
          // Trailing spaces are kept here, unlike in without_escapes, so the colour fill of the
          // ANSI lines also counts towards the 79 columns.
          std::string shown;
          for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '\x1B') {
              shown += line[i];
            } else if ((i = line.find('m', i)) == std::string::npos) {
              break;
            }
          }
          EXPECT_LE(shown.size(), 79U) << busiest << ": " << line;
        }
      }
    }
  }
}

}  // namespace
}  // namespace korven::bulletin
