// The DOS text-file conventions every reader of the system shares: a carriage return is dropped
// wherever it stands, a Ctrl-Z ends the text, and numbers are read the one decimal way.
#pragma once

#include <cstdint>
#include <string_view>

namespace korven::platform {

inline constexpr char kCarriageReturn = '\r';
inline constexpr char kEndOfText = '\x1A';  // Ctrl-Z

constexpr bool is_decimal_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// Leading white space, one optional sign, then digits up to the first other character; no digit
// gives 0. The value is computed modulo 2^32 and a '-' negates it modulo 2^32, so a caller keeps
// the low bits it needs as a two's-complement number.
constexpr std::uint32_t read_decimal(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && is_decimal_white_space(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::uint32_t value = 0;
  for (; at < text.size() && is_decimal_digit(text[at]); ++at) {
    value = value * 10u + static_cast<std::uint32_t>(text[at] - '0');
  }
  return negative ? 0u - value : value;
}

}  // namespace korven::platform
