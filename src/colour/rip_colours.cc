#include "colour/rip_colours.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace korven::colour {

namespace {

// RIP palette number of the ANSI colours black, red, green, yellow, blue, magenta, cyan, white.
constexpr std::array<std::int16_t, 8> kPalette = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::int16_t kBright = 8;

constexpr bool is_foreground(std::int16_t value) { return value >= 30 && value <= 37; }
constexpr bool is_background(std::int16_t value) { return value >= 40 && value <= 47; }

constexpr std::int16_t palette_of(std::int16_t value, std::int16_t base) {
  return kPalette[static_cast<std::size_t>(value - base)];
}

// The entry behind an intensity: a foreground takes the intensity in, a background does not.
constexpr std::int16_t after_intensity(std::int16_t intensity, std::int16_t value) {
  if (is_foreground(value)) {
    return static_cast<std::int16_t>(palette_of(value, 30) + (intensity == 1 ? kBright : 0));
  }
  if (is_background(value)) return palette_of(value, 40);
  return value;
}

// An entry that is not behind an intensity: only a background is converted.
constexpr std::int16_t alone(std::int16_t value) {
  return is_background(value) ? palette_of(value, 40) : value;
}

static_assert(after_intensity(0, 33) == 6 && after_intensity(1, 33) == 14);
static_assert(after_intensity(1, 44) == 1 && alone(44) == 1 && alone(37) == 37);

}  // namespace

// Entries are told apart by value: 0 or 1 is an intensity paired with the entry behind it,
// anything else stands alone as a background.
void convert_colours_to_rip(ColourTable& table, std::size_t count) {
  count = std::min(count, table.entries.size());
  std::size_t at = 0;
  while (at < count) {
    const std::int16_t value = table.entries[at];
    if (value == 0 || value == 1) {
      if (at + 1 < count) table.entries[at + 1] = after_intensity(value, table.entries[at + 1]);
      at += 2;
    } else {
      table.entries[at] = alone(value);
      at += 1;
    }
  }
}

}  // namespace korven::colour
