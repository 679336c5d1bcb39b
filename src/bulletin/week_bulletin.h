// The week bulletins, ANSI and plain text: callers by weekday (Monday to Sunday) and hour, each
// cell shaded by its count against the busiest cell's, in the chart's box.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bulletin/bulletin_inputs.h"
#include "platform/out_stream.h"

namespace korven::bulletin {

// The shades of a cell: none, then a quarter of the busiest cell's count or less, a half, three
// quarters, the whole.
inline constexpr std::array<char, 5> kWeekShades = {' ', '\xB0', '\xB1', '\xB2', '\xDB'};

// The shade of a cell of count callers, 0 to 4: 0 for none, else the quarter of busiest it
// reaches into (rounded up), 1 to 4.
constexpr std::size_t week_shade(std::uint32_t count, std::uint32_t busiest) {
  if (count == 0 || busiest == 0) return 0;
  const std::uint64_t quarters = (std::uint64_t{4} * count + busiest - 1) / busiest;
  return quarters > 4 ? 4 : static_cast<std::size_t>(quarters);
}

// The callers a shade stands for: lowest to highest, empty (lowest > highest) when no count
// gives it.
struct ShadeRange {
  std::uint32_t lowest;
  std::uint32_t highest;
};
constexpr ShadeRange shade_range(std::size_t shade, std::uint32_t busiest) {
  const auto bound = [busiest](std::size_t quarters) {
    return static_cast<std::uint32_t>(std::uint64_t{busiest} * quarters / 4);
  };
  return {bound(shade - 1) + 1, bound(shade)};
}

void write_week_ansi_bulletin(platform::OutStream& out, const BulletinInputs& inputs);
void write_week_text_bulletin(platform::OutStream& out, const BulletinInputs& inputs);

}  // namespace korven::bulletin
