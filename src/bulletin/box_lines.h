// The lines of the chart's box that every boxed bulletin draws alike, in code page 437.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace korven::bulletin {

// The columns inside the box's frame: 24 hours of three columns, less the last two.
inline constexpr std::size_t kInnerColumns = 71;

namespace box_detail {

// n copies of a box character, terminated, for "%s".
template <std::size_t N>
constexpr std::array<char, N + 1> repeat(char c) {
  std::array<char, N + 1> text{};
  for (std::size_t i = 0; i < N; ++i) text[i] = c;
  return text;
}

}  // namespace box_detail

// The inner columns of the top border and the separator.
inline constexpr auto kBoxRule = box_detail::repeat<kInnerColumns>('\xC4');

// The inner columns of the axis line: a tick on each hour's first column,
// 23 x (\xC2 \xC4 \xC4), then \xC2 \xC4.
inline constexpr auto kBoxAxis = [] {
  std::array<char, kInnerColumns + 1> text{};
  for (std::size_t i = 0; i < kInnerColumns; ++i) text[i] = i % 3 == 0 ? '\xC2' : '\xC4';
  return text;
}();

constexpr std::string_view box_rule() { return {kBoxRule.data(), kInnerColumns}; }
constexpr std::string_view box_axis() { return {kBoxAxis.data(), kInnerColumns}; }

}  // namespace korven::bulletin
