/*
 * Decides whether the header and footer are UTF-8 and, if so, rewrites them in code page 437.
 * Detection and conversion both step through the text with decode_one, so they agree on what is
 * valid. Each decoded code point is then looked up in a table sorted at compile time.
 */
#include "bulletin/cp437_text.h"

#include <algorithm>

#include "platform/code_page_437.h"

namespace korven::bulletin {

namespace {

// The code points of bytes 0x80 to 0xFF with their bytes, in code point order.
struct Glyph {
  char16_t code_point;
  unsigned char byte;
};

// Inverts kCp437High, whose index 0 belongs to byte 0x80. The sort is what lets cp437_byte_of use
// a binary search.
constexpr std::array<Glyph, 128> kGlyphsByCodePoint = [] {
  std::array<Glyph, 128> glyphs{};
  for (std::size_t index = 0; index < glyphs.size(); ++index) {
    glyphs[index] = {platform::kCp437High[index], static_cast<unsigned char>(0x80 + index)};
  }
  std::sort(glyphs.begin(), glyphs.end(),
            [](Glyph a, Glyph b) { return a.code_point < b.code_point; });
  return glyphs;
}();
// With a repeated code point the search would find just one of its bytes, so a duplicate stops the
// build.
static_assert(std::adjacent_find(kGlyphsByCodePoint.begin(), kGlyphsByCodePoint.end(),
                                 [](Glyph a, Glyph b) { return a.code_point == b.code_point; }) ==
              kGlyphsByCodePoint.end());

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The character at the start of text: its code point and length in bytes, or a length of 0
// when the bytes there are not valid UTF-8.
struct Decoded {
  char32_t code_point = 0;
  std::size_t length = 0;
};

// The text must not be empty, as its first byte is read at once. For C3 B6 the lead gives 3, and 3
// * 64 + 0x36 is 0xF6.
Decoded decode_one(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t smallest = 0;
  // C0 and C1 could only begin overlong forms of ASCII, so they are no leads.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1Fu, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0Fu, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07u, smallest = 0x10000;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  for (std::size_t index = 1; index < length; ++index) {
    const auto byte = static_cast<unsigned char>(text[index]);
    if (!is_continuation(byte)) return {};
    code_point = (code_point << 6) | (byte & 0x3Fu);
  }
  // E0 80 AF gives 0x2F, below the 0x800 a three-byte form must reach; F4 90 80 80 gives 0x110000,
  // past the last code point.
  if (code_point < smallest || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return {};
  }
  return {code_point, length};
}

}  // namespace

Utf8Check check_utf8(std::string_view text) {
  Utf8Check check;
  while (!text.empty()) {
    const Decoded decoded = decode_one(text);
    if (decoded.length == 0) return {false, check.multibyte};
    if (decoded.length > 1) check.multibyte = true;
    text.remove_prefix(decoded.length);
  }
  return check;
}

bool reads_as_utf8(bool byte_order_mark, std::span<const std::string_view> texts) {
  // The mark decides even when a text holds invalid bytes; these then become '?'.
  if (byte_order_mark) return true;
  bool multibyte = false;
  for (std::string_view text : texts) {
    const Utf8Check check = check_utf8(text);
    if (!check.valid) return false;
    multibyte = multibyte || check.multibyte;
  }
  return multibyte;
}

Cp437Byte cp437_byte_of(char32_t code_point) {
  if (code_point < 0x80) return {static_cast<char>(code_point), true};
  const auto found = std::lower_bound(
      kGlyphsByCodePoint.begin(), kGlyphsByCodePoint.end(), code_point,
      [](Glyph glyph, char32_t wanted) { return glyph.code_point < wanted; });
  if (found == kGlyphsByCodePoint.end() || found->code_point != code_point) return {};
  return {static_cast<char>(found->byte), true};
}

Cp437Text cp437_from_utf8(std::string_view utf8, std::span<char> out) {
  std::size_t used = 0;
  bool lacked = false;
  // A full buffer ends the conversion quietly, and lacked covers only the characters written.
  while (!utf8.empty() && used < out.size()) {
    const Decoded decoded = decode_one(utf8);
    const Cp437Byte byte = decoded.length == 0 ? Cp437Byte{} : cp437_byte_of(decoded.code_point);
    out[used++] = byte.byte;
    lacked = lacked || !byte.found;
    // An invalid byte is skipped alone, so the loop always advances: a cut-off E2 95 gives two
    // '?'.
    utf8.remove_prefix(std::max<std::size_t>(decoded.length, 1));
  }
  return {{out.data(), used}, lacked};
}

std::array<std::uint32_t, 2> decode_bulletin_texts(colour::BulletinTexts& texts,
                                                   bool byte_order_mark) {
  std::array<std::uint32_t, 2> lacked_lines{};
  const std::array<std::string_view, 2> views{texts.header.view(), texts.footer.view()};
  // Both texts are judged together, so one invalid text leaves the other unconverted too.
  if (!reads_as_utf8(byte_order_mark, views)) return lacked_lines;
  FixedText<256>* const targets[] = {&texts.header, &texts.footer};
  const std::uint32_t lines[] = {texts.header_line, texts.footer_line};
  for (std::size_t index = 0; index < 2; ++index) {
    // A separate buffer keeps the source view intact while it is being read.
    std::array<char, 256> bytes{};
    const Cp437Text decoded = cp437_from_utf8(targets[index]->view(), bytes);
    targets[index]->assign(decoded.text);
    if (decoded.lacked) lacked_lines[index] = lines[index];
  }
  return lacked_lines;
}

}  // namespace korven::bulletin
