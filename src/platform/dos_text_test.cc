/*
 * Checks read_decimal through a table of texts and the signed 32-bit values expected of them.
 */
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace korven::platform {
namespace {

using namespace std::string_view_literals;

TEST(DosText, DecimalReading) {
  struct Case {
    std::string_view text;
    std::int32_t value;
  };
  // Both long numbers wrap modulo 2^32: 4294967297 is 2^32 + 1, and negating 4294967295 also gives
  // 1. The split literals keep the digit out of the escape before it, and sv keeps the text after
  // the NUL.
  for (const Case& c : {Case{"", 0}, Case{"abc", 0}, Case{"7", 7}, Case{" \t\n\v\f\r42x", 42},
                        Case{"+5", 5}, Case{"-12", -12}, Case{"- 1", 0}, Case{"+-1", 0},
                        Case{"1 2", 1}, Case{"007", 7}, Case{"\x1A" "1", 0},
                        Case{"4294967297", 1}, Case{"-4294967295", 1}, Case{"\0" "5"sv, 0}}) {
    EXPECT_EQ(static_cast<std::int32_t>(read_decimal(c.text)), c.value) << c.text;
  }
}

}  // namespace
}  // namespace korven::platform
