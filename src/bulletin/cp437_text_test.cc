/*
 * Checks the conversion to code page 437 from single characters up to a whole pair of bulletin
 * texts. Tables of cases cover the conversion and the detection of UTF-8, a loop covers the upper
 * half of the code page, and the last test runs both steps together through decode_bulletin_texts.
 */
#include "bulletin/cp437_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "platform/code_page_437.h"

namespace korven::bulletin {
namespace {

// The text what is printed when a case fails; lacked tells whether a '?' had to stand in for a
// character.
struct Case {
  const char* what;
  std::string_view utf8;
  std::string_view cp437;
  bool lacked;
};

TEST(Cp437Text, Utf8TextBecomesCodePage437) {
  const Case cases[] = {
      {"ASCII as it is, control bytes too", "Board \x1B[1m\t~", "Board \x1B[1m\t~", false},
      {"umlauts and sharp s", "Nordlicht B\xC3\xB6rse \xC3\x84\xC3\x9F",
       "Nordlicht B\x94rse \x8E\xE1", false},
      {"box drawing, three bytes each", "\xE2\x95\x94\xE2\x95\x90\xE2\x96\x88",
       "\xC9\xCD\xDB", false},
      {"the last byte, no-break space", "\xC2\xA0", "\xFF", false},
      {"Cyrillic is lacking", "\xD0\x9C\xD0\xB8\xD1\x80 1", "??? 1", true},  // "Мир"
      {"an emoji of four bytes is one ?", "a\xF0\x9F\x98\x80z", "a?z", true},
      {"the euro sign (code page 1252's 0x80)", "5\xE2\x82\xAC", "5?", true},
      {"a control glyph is no control byte", "\xE2\x86\x90", "?", true},  // U+2190, not ESC
      {"a stray byte of a broken text", "a\xFF" "b", "a?b", true},
      {"a sequence cut at the end", "ab\xC3", "ab?", true},
  };
  for (const Case& c : cases) {
    // Longer than the result of each case, so no expectation here depends on truncation.
    std::array<char, 64> out{};
    const Cp437Text text = cp437_from_utf8(c.utf8, out);
    EXPECT_EQ(text.text, c.cp437) << c.what;
    EXPECT_EQ(text.lacked, c.lacked) << c.what;
  }
}

// Every byte 0x80 to 0xFF comes back from its glyph, and the room given is never passed.
TEST(Cp437Text, EachUpperGlyphGivesItsByteAndTheRoomIsKept) {
  // The counter is wider than a byte, since an unsigned char would wrap from 0xFF to 0 and never
  // end the loop.
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    const Cp437Byte found = cp437_byte_of(platform::glyph_of(static_cast<unsigned char>(byte)));
    EXPECT_TRUE(found.found) << byte;
    EXPECT_EQ(static_cast<unsigned char>(found.byte), byte);
  }
  // Four two-byte characters meet room for three, so the fourth is dropped.
  std::array<char, 3> out{};
  EXPECT_EQ(cp437_from_utf8("\xC3\xB6\xC3\xB6\xC3\xB6\xC3\xB6", out).text, "\x94\x94\x94");
}

TEST(Cp437Text, OnlyValidUtf8WithAMultiByteCharacterOrAMarkIsDecoded) {
  struct Detection {
    const char* what;
    std::array<std::string_view, 2> texts;
    bool marked;
    bool utf8;
  };
  // The invalid cases fail at different checks: F6 is no lead byte, C0 is refused as a lead
  // although C0 AF would give 0x2F, ED A0 80 gives the surrogate D800, and F4 90 80 80 gives
  // 0x110000. The pair with one valid and one invalid text shows that a single bad text decides
  // for both.
  const Detection cases[] = {
      {"pure ASCII stays as it is", {"Board", "NONE\n"}, false, false},
      {"a byte order mark makes ASCII UTF-8", {"Board", ""}, true, true},
      {"one multi-byte character in either text", {"Board", "B\xC3\xB6rse"}, false, true},
      {"code page 437 box art is not UTF-8", {"\xC9\xCD\xBB", ""}, false, false},
      {"code page 1252 umlaut is not UTF-8", {"B\xF6rse", ""}, false, false},
      {"UTF-8 beside code page 437 is not UTF-8", {"B\xC3\xB6rse", "\xB0\xB1"}, false, false},
      {"an overlong form is not UTF-8", {"\xC0\xAF", ""}, false, false},
      {"a surrogate is not UTF-8", {"\xED\xA0\x80", ""}, false, false},
      {"beyond U+10FFFF is not UTF-8", {"\xF4\x90\x80\x80", ""}, false, false},
  };
  for (const Detection& c : cases) {
    EXPECT_EQ(reads_as_utf8(c.marked, c.texts), c.utf8) << c.what;
  }
}

TEST(Cp437Text, BulletinTextsTellTheLinesThatLacked) {
  colour::BulletinTexts texts;
  texts.header.assign("\xE2\x95\x90 B\xC3\xB6rse \xE2\x95\x90\n");
  texts.footer.assign("\xD0\x9C\n");
  texts.header_line = 54;
  texts.footer_line = 56;
  // Without a mark, the multi-byte characters alone make the texts count as UTF-8.
  const std::array<std::uint32_t, 2> lacked = decode_bulletin_texts(texts, false);
  EXPECT_EQ(texts.header.view(), "\xCD B\x94rse \xCD\n");
  EXPECT_EQ(texts.footer.view(), "?\n");
  // The header converts completely and reports 0; the Cyrillic letter in the footer reports that
  // text's line, 56.
  EXPECT_EQ(lacked, (std::array<std::uint32_t, 2>{0, 56}));

  // C9 would need a continuation byte, but CD is none, so the header keeps its bytes and no line
  // is reported, although header_line is set.
  colour::BulletinTexts dos;
  dos.header.assign("\xC9\xCD B\x94rse\n");
  dos.header_line = 54;
  EXPECT_EQ(decode_bulletin_texts(dos, false), (std::array<std::uint32_t, 2>{0, 0}));
  EXPECT_EQ(dos.header.view(), "\xC9\xCD B\x94rse\n");
}

}  // namespace
}  // namespace korven::bulletin
