// RIPscrip MegaNums: base-36 numbers in a fixed number of digits "0"-"9", "A"-"Z".
#pragma once

#include <array>

namespace korven::bulletin {

inline constexpr int kMegaNum2Limit = 36 * 36 - 1;  // "ZZ"

// value as two MegaNum digits, terminated; a value outside 0 to 1295 has no two-digit form and
// gives an empty text.
constexpr std::array<char, 3> meganum2(int value) {
  if (value < 0 || value > kMegaNum2Limit) return {'\0', '\0', '\0'};
  constexpr const char* kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return {kDigits[value / 36], kDigits[value % 36], '\0'};
}

}  // namespace korven::bulletin
