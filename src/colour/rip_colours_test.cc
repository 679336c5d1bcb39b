#include "colour/rip_colours.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace korven::colour {
namespace {

using Entries = std::array<std::int16_t, kColourCount>;
using Changes = std::vector<std::pair<std::size_t, std::int16_t>>;

// The default scheme as loaded (SGR numbers), checked entry by entry by the colour file's tests.
const Entries kSgrDefaults = [] {
  ColourTable table;
  BulletinTexts texts;
  install_default_colours(table, texts);
  return table.entries;
}();

// The default scheme in RIP palette numbers: black, white, yellow, then light red, light green,
// yellow, light blue, light magenta, light cyan, white for the hours.
constexpr Entries kRipDefaults = {
    0, 1, 15, 1, 14,                                   //
    1, 12, 1, 10, 1, 14, 1, 9, 1, 13, 1, 11, 1, 15,    // 00-06
    1, 12, 1, 10, 1, 14, 1, 9, 1, 13, 1, 11, 1, 15,    // 07-13
    1, 12, 1, 10, 1, 14, 1, 9, 1, 13, 1, 11, 1, 15,    // 14-20
    1, 12, 1, 10, 1, 14,                               // 21-23
};

Entries with(Entries entries, const Changes& changes) {
  for (const auto& [index, value] : changes) entries[index] = value;
  return entries;
}

struct ConversionCase {
  const char* name;
  Entries before;
  Entries after;
};

TEST(ConvertColoursToRip, WalksTheTableByValue) {
  const ConversionCase cases[] = {
      {"default scheme", kSgrDefaults, kRipDefaults},
      {"blue background", with(kSgrDefaults, {{0, 44}}), with(kRipDefaults, {{0, 1}})},
      {"pairs",
       with(kSgrDefaults, {{3, 0}, {4, 33}, {5, 1}, {6, 30}, {7, 1}, {8, 44}, {9, 0}, {10, 47}}),
       with(kRipDefaults, {{3, 0}, {4, 6}, {5, 1}, {6, 8}, {7, 1}, {8, 1}, {9, 0}, {10, 7}})},
      {"unlisted partners",
       with(kSgrDefaults, {{6, 29}, {8, 38}, {10, 39}, {12, 48}, {13, 0}, {14, -1}}),
       with(kRipDefaults, {{6, 29}, {8, 38}, {10, 39}, {12, 48}, {13, 0}, {14, -1}})},
      // (0, 1) is a pair, so entry 2 stands alone and its foreground stays; in step from entry 3.
      {"entry 0 an intensity", with(kSgrDefaults, {{0, 0}, {1, 1}}),
       with(kRipDefaults, {{0, 0}, {1, 1}, {2, 37}})},
      {"entry 0 holding 1", with(kSgrDefaults, {{0, 1}, {1, 0}}),
       with(kRipDefaults, {{0, 1}, {1, 0}, {2, 37}})},
      // An intensity of 5: it and its foreground stand alone; in step at the next 0 or 1.
      {"intensity 5", with(kSgrDefaults, {{5, 5}}), with(kRipDefaults, {{5, 5}, {6, 31}})},
      {"alone backgrounds and others", with(kSgrDefaults, {{5, 42}, {6, 46}, {7, 2}, {8, 41}}),
       with(kRipDefaults, {{5, 2}, {6, 3}, {7, 2}, {8, 4}})},
      {"53 zeros", Entries{}, Entries{}},
      {"intensity at the last index", with(kSgrDefaults, {{51, 5}, {52, 1}}),
       with(kRipDefaults, {{51, 5}, {52, 1}})},
      {"52 values", with(kSgrDefaults, {{52, 0}}), with(kRipDefaults, {{52, 0}})},
  };
  for (const ConversionCase& c : cases) {
    ColourTable table{c.before};
    convert_colours_to_rip(table, kColourCount);
    EXPECT_EQ(table.entries, c.after) << c.name;
  }
}

TEST(ConvertColoursToRip, TouchesNothingBeyondTheCount) {
  ColourTable table{with(Entries{}, {{0, 1}, {1, 31}, {2, 1}, {3, 32}, {4, 44}})};
  convert_colours_to_rip(table, 3);  // entry 2 is an intensity whose partner lies outside
  EXPECT_EQ(table.entries, with(Entries{}, {{0, 1}, {1, 12}, {2, 1}, {3, 32}, {4, 44}}));

  convert_colours_to_rip(table, 0);
  EXPECT_EQ(table.entries, with(Entries{}, {{0, 1}, {1, 12}, {2, 1}, {3, 32}, {4, 44}}));
}

}  // namespace
}  // namespace korven::colour
