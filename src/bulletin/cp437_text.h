// The sysop's texts (the board name, the header and the footer) as the bulletins write them:
// in code page 437. A text saved as UTF-8 is turned into it; any other is the board's own bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "colour/colour_file.h"

namespace korven::bulletin {

// Whether text is valid UTF-8 (shortest forms, no surrogates, at most U+10FFFF) and whether it
// holds a character of more than one byte.
struct Utf8Check {
  bool valid = true;
  bool multibyte = false;
};
Utf8Check check_utf8(std::string_view text);

// A file's texts are UTF-8 when the file began with a UTF-8 byte order mark, or when they are
// all valid UTF-8 and one holds a multi-byte character. Pure ASCII and the bytes of a DOS board
// (hardly ever valid UTF-8) stay as they are.
bool reads_as_utf8(bool byte_order_mark, std::span<const std::string_view> texts);

// The code page 437 byte of a code point: ASCII as it is, the glyphs of bytes 0x80 to 0xFF as
// those bytes, nothing for the rest ('?' is written for them).
struct Cp437Byte {
  char byte = '?';
  bool found = false;
};
Cp437Byte cp437_byte_of(char32_t code_point);

// UTF-8 text in code page 437, one byte a character, into out (which has room for as many
// bytes as the text: the result is never longer). A byte that is not valid UTF-8 counts as a
// character code page 437 lacks.
struct Cp437Text {
  std::string_view text;
  bool lacked = false;  // a character became '?'
};
Cp437Text cp437_from_utf8(std::string_view utf8, std::span<char> out);

// The header and footer turned into code page 437 when the colour file reads as UTF-8 (with
// byte_order_mark when it began with one). Returns the colour file's lines that held a
// character code page 437 lacks: a line number, or 0 for none, for the header and the footer.
std::array<std::uint32_t, 2> decode_bulletin_texts(colour::BulletinTexts& texts,
                                                   bool byte_order_mark);

}  // namespace korven::bulletin
