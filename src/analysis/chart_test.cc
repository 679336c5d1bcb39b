/*
 * Checks the chart functions mostly through tables of inputs and expected results, with values
 * placed on both sides of each limit. Bars are compared as 16-character pictures made by
 * column_picture, so a failure shows the whole column. Counts around 65536 and at the 32-bit
 * maximum guard against narrowing a count too early. Each test builds its own tally, grid or
 * padding, so the tests can run in any order.
 */
#include "analysis/chart.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace korven::analysis {
namespace {

// A column written bottom up: '#' a full block, '+' the mark, '.' an empty cell.
std::string column_picture(const ChartGrid& grid, std::size_t hour) {
  // The picture has one character for each cell, the empty ones above the bar included. A byte
  // outside the four known cells becomes '?', so an unset or leftover cell fails the comparison
  // instead of passing as empty.
  std::string picture;
  for (char cell : grid.columns[hour]) {
    picture += cell == kFullCell       ? '#'
               : cell == kOverflowCell ? '+'
               : cell == kHalfCell     ? 'h'
               : cell == kEmptyCell    ? '.'
                                       : '?';
  }
  return picture;
}

struct ColumnCase {
  std::uint32_t count;
  const char* column;  // cells 0 to 15
};

TEST(BuildChartGrid, EachCountGivesItsColumn) {
  // The pairs 9 and 10, 149 and 150, and 159 and 160 sit where the picture changes. Note that 160
  // does not add a cell to 150's bar: its fifteenth cell turns from full to the mark. Cut to 16
  // bits, 65536 would become 0 and draw an empty column.
  const ColumnCase cases[] = {
      {0, "................"},
      {9, "................"},
      {10, "#..............."},
      {19, "#..............."},
      {20, "##.............."},
      {37, "###............."},
      {149, "##############.."},
      {150, "###############."},
      {159, "###############."},
      {160, "##############+."},
      {65535, "##############+."},
      {65536, "##############+."},
      {4294967295u, "##############+."},
  };
  for (const ColumnCase& c : cases) {
    HourTally tally;
    tally.counts[7] = c.count;
    ChartGrid grid;
    build_chart_grid(tally, grid);
    EXPECT_EQ(column_picture(grid, 7), c.column) << "count " << c.count;
  }
}

TEST(BuildChartGrid, SetsEveryCellAndKeepsHoursApart) {
  HourTally tally;
  // Hour h gets exactly h blocks, so neighbouring columns differ up to hour 15 and a mixed-up
  // index shows. Hours 16 to 23 hold 160 to 230 and share the marked bar.
  for (std::size_t hour = 0; hour < 24; ++hour) tally.counts[hour] = static_cast<std::uint32_t>(10 * hour);
  ChartGrid grid;
  // Cells above a bar must be overwritten too, since a grid may be filled more than once.
  for (auto& column : grid.columns) column.fill('x');  // whatever was there before
  build_chart_grid(tally, grid);
  for (std::size_t hour = 0; hour < 24; ++hour) {
    std::string expected;
    if (hour <= 15) {
      expected = std::string(hour, '#') + std::string(16 - hour, '.');
    } else {
      expected = std::string(14, '#') + "+.";
    }
    EXPECT_EQ(column_picture(grid, hour), expected) << "hour " << hour;
  }
}

TEST(BuildChartGrid, ReturnsTheLargestRawCount) {
  HourTally empty;
  ChartGrid grid;
  // A tally without callers has to return 0 and still set all 24 columns to empty cells.
  EXPECT_EQ(build_chart_grid(empty, grid), 0u);
  for (std::size_t hour = 0; hour < 24; ++hour) {
    EXPECT_EQ(column_picture(grid, hour), std::string(16, '.'));
  }

  HourTally tally;
  tally.counts[0] = 151;
  tally.counts[5] = 159;  // the same bar as 151, but the larger count
  tally.counts[23] = 3;
  EXPECT_EQ(build_chart_grid(tally, grid), 159u);

  // Cut to 16 bits this would be 4464. The grid is also reused here, still holding the bars of the
  // previous call.
  tally.counts[12] = 70000;  // beyond 16 bits
  EXPECT_EQ(build_chart_grid(tally, grid), 70000u);
}

TEST(FittedStep, TheSmallestOneTwoFiveStepThatTakesTheBusiestHourIn15Cells) {
  // Most pairs hold the last count a step can take and the first it cannot: 15 x 5 is 75, so 75
  // keeps step 5 and 76 moves on to 10. For the 32-bit maximum, 200,000,000 reaches only
  // 3,000,000,000, so the answer is 500,000,000. A busiest hour of 0 still gives a usable step of
  // 1.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 1},          {1, 1},           {15, 1},          {16, 2},
      {30, 2},         {31, 5},          {75, 5},          {76, 10},
      {150, 10},       {151, 20},        {1500, 100},      {1501, 200},
      {65535, 5000},   {75000, 5000},    {75001, 10000},   {4294967295u, 500000000},
  };
  for (const auto& [busiest, step] : cases) {
    EXPECT_EQ(fitted_step(busiest), step) << "busiest " << busiest;
  }
}

TEST(BuildChartGrid, AtAStepWithHalfCells) {
  struct StepCase {
    std::uint32_t step;
    bool half_cells;
    std::uint32_t count;
    const char* column;
  };
  // A half cell stands only for an hour too small for one full cell: at step 20, 19 shows it, but
  // 39 is one full cell with the other 19 callers not drawn. At step 5000, 65535 gives 13 cells.
  const StepCase cases[] = {
      {20, true, 0, "................"},   {20, true, 1, "h..............."},
      {20, true, 19, "h..............."},  {20, true, 20, "#..............."},
      {20, true, 39, "#..............."},  {20, true, 300, "###############."},
      {1, true, 1, "#..............."},    {1, true, 15, "###############."},
      {5000, true, 4999, "h..............."}, {5000, true, 65535, "#############..."},
      // A fixed step draws the default chart: nothing under a cell, "+" past 15 cells.
      {20, false, 19, "................"}, {5, false, 79, "###############."},
      {5, false, 80, "##############+."},  {10, false, 9, "................"},
  };
  for (const StepCase& c : cases) {
    HourTally tally;
    tally.counts[3] = c.count;
    ChartGrid grid;
    // The other hours hold no callers, so the largest count is the one set here, unrounded by the
    // step.
    EXPECT_EQ(build_chart_grid(tally, grid, c.step, c.half_cells), c.count);
    EXPECT_EQ(column_picture(grid, 3), c.column)
        << "step " << c.step << (c.half_cells ? " half " : " ") << c.count;
  }
}

TEST(MakeChartScale, RowsLabelsAndMargin) {
  struct ScaleCase {
    std::uint32_t step;
    std::uint32_t largest;
    int rows;
    const char* bottom;  // labels[0]
    const char* top;     // labels[14]
    int margin;
  };
  // Rows come from whole steps, so 151 at step 20 gives 7, and are held between 1 and 15, as 0 and
  // 9000 at step 10 show. The top label is checked even where fewer rows are used. The margin
  // follows the longest of all 15 labels: step 500000 starts with the four characters of "500k"
  // but reaches "7500k", so it is 1.
  const ScaleCase cases[] = {
      {10, 0, 1, "10", "150", 0},          {10, 87, 8, "10", "150", 0},
      {10, 9000, 15, "10", "150", 0},      {1, 15, 15, "1", "15", 0},
      {2, 16, 8, "2", "30", 0},            {20, 151, 7, "20", "300", 0},
      {100, 1500, 15, "100", "1500", 0},   {500, 7500, 15, "500", "7500", 0},
      {1000, 7501, 7, "1000", "15000", 1}, {5000, 65535, 13, "5000", "75000", 1},
      {6666, 1, 1, "6666", "99990", 1},    {10000, 75001, 7, "10000", "150k", 1},
      {500000, 7500000, 15, "500k", "7500k", 1},
      {1000000, 7500001, 7, "1000k", "15M", 1},
      {500000000, 4294967295u, 8, "500M", "7500M", 1},
  };
  for (const ScaleCase& c : cases) {
    const ChartScale scale = make_chart_scale(c.step, c.largest);
    EXPECT_EQ(scale.step, c.step);
    EXPECT_EQ(scale.rows, c.rows) << "step " << c.step << " largest " << c.largest;
    EXPECT_EQ(scale.labels[0].view(), c.bottom) << "step " << c.step;
    EXPECT_EQ(scale.labels[14].view(), c.top) << "step " << c.step;
    EXPECT_EQ(scale.margin, c.margin) << "step " << c.step;
  }
  // The table looks at the first and last labels alone; this covers those between.
  const ChartScale twenty = make_chart_scale(20, 151);
  for (std::size_t row = 0; row < twenty.labels.size(); ++row) {
    EXPECT_EQ(twenty.labels[row].view(), std::to_string(20 * (row + 1)));
  }
}

TEST(FixScaleTop, LimitsTheLargestCountTo10Through150) {
  // 65536 would come out as 10 if it were narrowed to 16 bits before being limited.
  const std::pair<std::uint32_t, std::uint16_t> cases[] = {
      {0, 10},   {9, 10},    {10, 10},   {37, 37},     {57, 57},
      {150, 150}, {151, 150}, {65535, 150}, {65536, 150}, {4294967295u, 150},
  };
  for (const auto& [largest, scale_top] : cases) {
    EXPECT_EQ(fix_scale_top(largest), scale_top) << "largest " << largest;
  }
}

TEST(CountDigits, CountsUpToTenDigits) {
  // Values on either side of a power of ten catch a bound that is off by one. Ten-digit values are
  // answered after the loop in count_digits, not inside it.
  const std::pair<std::uint32_t, int> cases[] = {
      {0, 1},         {9, 1},          {10, 2},         {99, 2},          {100, 3},
      {65535, 5},     {99999, 5},      {100000, 6},     {1000000, 7},     {99999999, 8},
      {100000000, 9}, {999999999, 9},  {1000000000, 10}, {4294967295u, 10},
  };
  for (const auto& [value, digits] : cases) {
    EXPECT_EQ(count_digits(value), digits) << "value " << value;
  }
}

struct CentringCase {
  std::uint32_t total;
  std::string board_name;
  std::size_t left;
  std::size_t right;
};

TEST(CentreTotalLine, FillsTheInnerWidthWithTheRunsAround) {
  // The fixed text takes 18 columns. The widest case uses 10 + 18 + 30 = 58 of the 71, leaving 13,
  // split as 6 and 7 with the odd space on the right.
  const CentringCase cases[] = {
      {5, "", 26, 26},
      {12345, std::string(30, 'B'), 9, 9},
      {42, "Sixteen Chars BB", 17, 18},
      {4294967295u, std::string(30, 'B'), 6, 7},
      {1000000000, "", 21, 22},
  };
  for (const CentringCase& c : cases) {
    TotalLinePadding padding;
    // Old contents must be replaced, not added to.
    padding.left_run.assign("stale");
    padding.right_run.assign("stale text");
    centre_total_line(c.total, c.board_name, padding);
    EXPECT_EQ(padding.left_run.view(), std::string(c.left, ' ')) << c.total;
    EXPECT_EQ(padding.right_run.view(), std::string(c.right, ' ')) << c.total;

    // Rebuilding the line with the text spelled out here also catches a change to that text's
    // length in chart.cc that this copy does not share.
    const std::string line = std::string(padding.left_run.view()) + std::to_string(c.total) +
                             " Total Callers To " + c.board_name +
                             std::string(padding.right_run.view());
    EXPECT_EQ(line.size(), 71u) << c.total;
  }
}

}  // namespace
}  // namespace korven::analysis
