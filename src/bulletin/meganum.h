// RIPscrip MegaNums: base-36 numbers in a fixed number of digits "0"-"9", "A"-"Z".
#pragma once

#include <array>

namespace korven::bulletin {

// value (0 to 1295) as two MegaNum digits, terminated.
constexpr std::array<char, 3> meganum2(int value) {
  constexpr const char* kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return {kDigits[value / 36 % 36], kDigits[value % 36], '\0'};
}

// Where the RIP bulletin places bar cells: hour j's column and the k-th placement from the top
// (k = 0 shows cell 14, k = 14 cell 0).
constexpr int rip_hour_x(int hour) { return 60 + 20 * hour; }
constexpr int rip_placement_y(int k) { return 56 + 8 * k; }

}  // namespace korven::bulletin
