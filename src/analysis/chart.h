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

// columns[j][r]: cell r (0 at the bottom) of hour j.
struct ChartGrid {
  std::array<std::array<char, 16>, 24> columns{};
};

struct TotalLinePadding {
  FixedText<72> left_run;
  FixedText<72> right_run;
};

// Fills every cell of grid from the counts and returns the largest count.
std::uint32_t build_chart_grid(const HourTally& tally, ChartGrid& grid);

// The largest count limited to 10..150.
std::uint16_t fix_scale_top(std::uint32_t largest_count);

// Decimal digits of value, 1 to 10.
int count_digits(std::uint32_t value);

// Spaces around "<total> Total Callers To <board name>" so that it fills 71 columns.
void centre_total_line(std::uint32_t total, std::string_view board_name,
                       TotalLinePadding& padding);

}  // namespace korven::analysis
