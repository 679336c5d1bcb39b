/*
 * Turns hourly counts into bar cells, picks and labels the scale beside them, and works out the
 * spaces that centre the box's title and total lines. The functions keep no state and write into
 * structures the caller owns. A grid and its ChartScale match only when both are made with the
 * same step, for which fitted_step can supply the value. On a shared TotalLinePadding,
 * centre_total_line must run before centre_title_line, because it clears the whole structure
 * first.
 */
#include "analysis/chart.h"

#include <array>
#include <cstddef>

namespace korven::analysis {

namespace {

// Cells that a count of 160 or more fills below its "+" mark.
constexpr std::size_t kMarkedBarBlocks = 14;
// Sixteen blocks or more become 14 full cells and the mark, so no bar is higher than 15 and the
// sixteenth cell of a column stays empty.
constexpr std::size_t kTallestBar = 15;

constexpr std::uint32_t kLowestScaleTop = 10;
constexpr std::uint32_t kHighestScaleTop = 150;

constexpr int kInnerWidth = 71;
constexpr std::string_view kTotalLineText = " Total Callers To ";

constexpr std::string_view kSpaces =
    "                                                                        ";
// substr shortens a request past the end without complaint, so this string has to cover the
// longest run, at most 71 spaces.
static_assert(kSpaces.size() == decltype(TotalLinePadding::left_run)::capacity());

}  // namespace

std::uint32_t build_chart_grid(const HourTally& tally, ChartGrid& grid) {
  return build_chart_grid(tally, grid, kDefaultStep, false);
}

std::uint32_t build_chart_grid(const HourTally& tally, ChartGrid& grid, std::uint32_t step,
                               bool half_cells) {
  // kFittedStep is 0; unresolved, it would divide by zero below.
  if (step == 0) step = 1;
  std::uint32_t largest_count = 0;
  for (std::size_t hour = 0; hour < tally.counts.size(); ++hour) {
    const std::uint32_t count = tally.counts[hour];
    auto& column = grid.columns[hour];
    column.fill(kEmptyCell);
    const std::uint32_t blocks = count / step;
    if (blocks <= kTallestBar) {
      for (std::size_t cell = 0; cell < blocks; ++cell) column[cell] = kFullCell;
    } else {
      // At step 10, 159 gives 15 blocks and a plain bar, while 160 gives 16 and lands here.
      for (std::size_t cell = 0; cell < kMarkedBarBlocks; ++cell) column[cell] = kFullCell;
      column[kMarkedBarBlocks] = kOverflowCell;
    }
    // At step 1 this cannot apply, since no blocks then means no callers.
    if (half_cells && blocks == 0 && count > 0) column[0] = kHalfCell;
    if (count > largest_count) largest_count = count;
  }
  return largest_count;
}

std::uint16_t fix_scale_top(std::uint32_t largest_count) {
  if (largest_count < kLowestScaleTop) return kLowestScaleTop;
  if (largest_count > kHighestScaleTop) return kHighestScaleTop;
  return static_cast<std::uint16_t>(largest_count);
}

std::uint32_t fitted_step(std::uint32_t busiest) {
  constexpr std::array<std::uint64_t, 3> kMantissas = {1, 2, 5};
  // The steps rise as 1, 2, 5, 10, 20, so the first that fits is the smallest: for 151, 10 reaches
  // 150 and fails, 20 reaches 300. The product needs 64 bits, as 15 x 500,000,000 exceeds 32.
  for (std::uint64_t power = 1;; power *= 10) {
    for (const std::uint64_t mantissa : kMantissas) {
      const std::uint64_t step = mantissa * power;
      // 15 x 500,000,000 passes every 32-bit count, so step stays within 32 bits.
      if (step * kTallestBar >= busiest) return static_cast<std::uint32_t>(step);
    }
  }
}

namespace {

// value in at most five characters: its digits up to 99999, else in thousands or millions, which
// every label past 99999 is a multiple of (its step is 10,000 or more, 1,000,000 or more past
// 9,999,999).
FixedText<5> label_text(std::uint64_t value) {
  char suffix = '\0';
  if (value > 99999) {
    if (value < 10000000) {
      value /= 1000;
      suffix = 'k';
    } else {
      value /= 1000000;
      suffix = 'M';
    }
  }
  std::array<char, 24> digits{};
  std::size_t length = digits.size();
  if (suffix != '\0') digits[--length] = suffix;
  // Digits come out lowest first, so the buffer fills from its end, after any suffix. The body
  // runs once even for 0, which gives "0"; 150000 arrives as 150 and gives "150k".
  do {
    digits[--length] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && length > 0);
  FixedText<5> text;
  text.assign({digits.data() + length, digits.size() - length});
  return text;
}

}  // namespace

ChartScale make_chart_scale(std::uint32_t step, std::uint32_t largest) {
  ChartScale scale;
  scale.step = step == 0 ? 1 : step;
  const std::uint32_t cells = largest / scale.step;
  scale.rows = cells < 1 ? 1 : cells > kTallestBar ? static_cast<int>(kTallestBar)
                                                   : static_cast<int>(cells);
  // All 15 labels are made whatever rows is, so step 6666 with one row still sets the margin for
  // its upper labels.
  for (std::size_t row = 0; row < scale.labels.size(); ++row) {
    scale.labels[row] = label_text(std::uint64_t{scale.step} * (row + 1));
    if (scale.labels[row].length > 4) scale.margin = 1;
  }
  return scale;
}

int count_digits(std::uint32_t value) {
  std::uint32_t bound = 10;
  // The last multiplication wraps past 32 bits, but the loop ends before that bound is compared.
  for (int digits = 1; digits < 10; ++digits, bound *= 10) {
    if (value < bound) return digits;
  }
  return 10;
}

void centre_title_line(std::string_view list_text, bool several, TotalLinePadding& padding) {
  constexpr std::size_t kTitleText = 36;  // "Time Usage From " and the two dates of 8 and " to "
  std::array<char, decltype(padding.title_nodes)::capacity()> nodes{};
  std::size_t length = 0;
  if (!list_text.empty()) {
    const std::string_view lead = several ? " on Nodes " : " on Node ";
    for (const std::string_view part : {lead, list_text}) {
      for (const char c : part) {
        // Text past 35 characters is dropped, which keeps spare below from going under zero: 71 -
        // 36 - 35 is 0.
        if (length < nodes.size()) nodes[length++] = c;
      }
    }
  }
  padding.title_nodes.assign({nodes.data(), length});
  const std::size_t spare = static_cast<std::size_t>(kInnerWidth) - kTitleText - length;
  padding.title_left.assign(kSpaces.substr(0, spare / 2));
  padding.title_right.assign(kSpaces.substr(0, spare - spare / 2));
}

void centre_total_line(std::uint32_t total, std::string_view board_name,
                       TotalLinePadding& padding) {
  // This empties the title fields as well as the two runs.
  padding = TotalLinePadding{};
  const int used = count_digits(total) + static_cast<int>(kTotalLineText.size()) +
                   static_cast<int>(board_name.size());
  // Never below 13 with the board name's 30 characters and 10 digits; the guard only keeps a
  // longer name from asking for a negative run.
  const int spare = used < kInnerWidth ? kInnerWidth - used : 0;
  const auto left = static_cast<std::size_t>(spare / 2);
  // An odd space goes to the right: total 42 with a 16-character name uses 36 columns, leaving 17
  // and 18.
  const auto right = static_cast<std::size_t>(spare) - left;
  padding.right_run.assign(kSpaces.substr(0, right));
  padding.left_run.assign(kSpaces.substr(0, left));
}

}  // namespace korven::analysis
