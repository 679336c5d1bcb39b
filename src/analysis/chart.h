// From hour counts to what the bulletins draw: bar cells, the chart's scale, and the spaces that
// centre the total line in the box.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "analysis/tally.h"
#include "platform/fixed_text.h"

namespace korven::analysis {

inline constexpr char kEmptyCell = ' ';
inline constexpr char kFullCell = '\xDB';
inline constexpr char kOverflowCell = '+';
inline constexpr char kHalfCell = '\xDC';

// Callers per cell without --scale; 0 asks for the step fitted to the busiest hour.
inline constexpr std::uint32_t kDefaultStep = 10;
inline constexpr std::uint32_t kFittedStep = 0;
// The largest --scale N: its top label, 15 N, still has five digits.
inline constexpr std::uint32_t kMaxStep = 6666;
inline constexpr int kChartRows = 15;

// columns[j][r]: cell r (0 at the bottom) of hour j.
struct ChartGrid {
  std::array<std::array<char, 16>, 24> columns{};
};

struct TotalLinePadding {
  FixedText<72> left_run;
  FixedText<72> right_run;
  // The title line: title_left, "Time Usage From <date> to <date>", title_nodes, title_right
  // fill its 71 columns; 17 and 18 spaces without --node.
  FixedText<35> title_left;
  FixedText<35> title_nodes;  // " on Node 1", " on Nodes 1,3", or empty
  FixedText<35> title_right;
};

// The chart's rows and their scale labels.
struct ChartScale {
  std::uint32_t step = kDefaultStep;  // callers per cell
  int rows = 1;                       // 1 to 15
  // Row r's label (r 0 at the bottom): step x (r + 1), at most five characters (a multiple of a
  // thousand or a million past 99999 as "150k", "7500M").
  std::array<FixedText<5>, kChartRows> labels{};
  int margin = 0;  // columns added left of the box for a five-character label: 0 or 1
};

// Fills every cell of grid from the counts at ten callers a cell and returns the largest count.
std::uint32_t build_chart_grid(const HourTally& tally, ChartGrid& grid);

// The same at step callers a cell; with half_cells an hour of 1 to step - 1 callers shows a half
// cell in its bottom row.
std::uint32_t build_chart_grid(const HourTally& tally, ChartGrid& grid, std::uint32_t step,
                               bool half_cells);

// The smallest step of 1, 2, 5, 10, 20, 50, ... with 15 x step >= busiest.
std::uint32_t fitted_step(std::uint32_t busiest);

// The scale at step callers a cell for a chart whose largest count is largest: largest / step
// rows, 1 to 15.
ChartScale make_chart_scale(std::uint32_t step, std::uint32_t largest);

// The largest count limited to 10..150.
std::uint16_t fix_scale_top(std::uint32_t largest_count);

// Decimal digits of value, 1 to 10.
int count_digits(std::uint32_t value);

// The title line's node text for list_text ("1", "1,3"; empty for none) and the spaces that
// centre the title with it in 71 columns.
void centre_title_line(std::string_view list_text, bool several, TotalLinePadding& padding);

// Spaces around "<total> Total Callers To <board name>" so that it fills 71 columns.
void centre_total_line(std::uint32_t total, std::string_view board_name,
                       TotalLinePadding& padding);

}  // namespace korven::analysis
