/*
 * Turns hourly counts into bars of character cells, limits the largest count to the range of the
 * scale, and works out the spaces around the total line. No state is kept between calls: grids and
 * paddings belong to the caller and are overwritten. The raw maximum that build_chart_grid returns
 * is the kind of value fix_scale_top takes.
 */
#include "analysis/chart.h"

#include <cstddef>

namespace korven::analysis {

namespace {

// Cells that a count of 160 or more fills below its "+" mark.
constexpr std::size_t kMarkedBarBlocks = 14;
constexpr std::size_t kTallestBar = 15;

constexpr std::uint32_t kLowestScaleTop = 10;
constexpr std::uint32_t kHighestScaleTop = 150;

constexpr int kInnerWidth = 71;
constexpr std::string_view kTotalLineText = " Total Callers To ";

constexpr std::string_view kSpaces =
    "                                                                        ";
static_assert(kSpaces.size() == decltype(TotalLinePadding::left_run)::capacity());

}  // namespace

std::uint32_t build_chart_grid(const HourTally& tally, ChartGrid& grid) {
  std::uint32_t largest_count = 0;
  for (std::size_t hour = 0; hour < tally.counts.size(); ++hour) {
    const std::uint32_t count = tally.counts[hour];
    auto& column = grid.columns[hour];
    column.fill(kEmptyCell);
    const std::uint32_t blocks = count / 10;
    // Division drops the remainder: 159 gives 15 plain blocks, while 160 gives 16 and takes the
    // marked branch, whose "+" in cell 14 ends at the same height. Cell 15 stays empty either way.
    if (blocks <= kTallestBar) {
      for (std::size_t cell = 0; cell < blocks; ++cell) column[cell] = kFullCell;
    } else {
      for (std::size_t cell = 0; cell < kMarkedBarBlocks; ++cell) column[cell] = kFullCell;
      column[kMarkedBarBlocks] = kOverflowCell;
    }
    if (count > largest_count) largest_count = count;
  }
  return largest_count;
}

std::uint16_t fix_scale_top(std::uint32_t largest_count) {
  if (largest_count < kLowestScaleTop) return kLowestScaleTop;
  if (largest_count > kHighestScaleTop) return kHighestScaleTop;
  return static_cast<std::uint16_t>(largest_count);
}

int count_digits(std::uint32_t value) {
  std::uint32_t bound = 10;
  // The step after the ninth test wraps bound past 32 bits, which is defined for unsigned values,
  // and the loop ends before comparing it.
  for (int digits = 1; digits < 10; ++digits, bound *= 10) {
    if (value < bound) return digits;
  }
  return 10;
}

void centre_total_line(std::uint32_t total, std::string_view board_name,
                       TotalLinePadding& padding) {
  padding = TotalLinePadding{};
  const int used = count_digits(total) + static_cast<int>(kTotalLineText.size()) +
                   static_cast<int>(board_name.size());
  // Never below 13 with the board name's 30 characters and 10 digits; the guard only keeps a
  // longer name from asking for a negative run.
  const int spare = used < kInnerWidth ? kInnerWidth - used : 0;
  // An odd space goes to the right: total 42 with a 16-character name uses 36 columns, so the 35
  // spare ones split into 17 and 18.
  const auto left = static_cast<std::size_t>(spare / 2);
  const auto right = static_cast<std::size_t>(spare) - left;
  padding.right_run.assign(kSpaces.substr(0, right));
  padding.left_run.assign(kSpaces.substr(0, left));
}

}  // namespace korven::analysis
