#include "colour/colour_file.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "tests/support/program_run.h"

namespace korven::colour {
namespace {

using namespace std::string_view_literals;

// The default scheme, entry by entry: background, box and axis, title, then hours 00 to 23.
constexpr std::array<std::int16_t, kColourCount> kDefaults = {
    40, 1, 37, 1, 33,                                                       //
    1,  31, 1, 32, 1, 33, 1, 34, 1, 35, 1, 36, 1, 37,                       // 00-06
    1,  31, 1, 32, 1, 33, 1, 34, 1, 35, 1, 36, 1, 37,                       // 07-13
    1,  31, 1, 32, 1, 33, 1, 34, 1, 35, 1, 36, 1, 37,                       // 14-20
    1,  31, 1, 32, 1, 33,                                                   // 21-23
};

// Each accessor reads and writes the entries the colour file gives that item, and no other.
TEST(ColourTable, AccessorsNameTheEntriesInFileOrder) {
  ColourTable table;
  // Each entry holds its own index, so a colour read back tells where in the table it lies.
  for (std::size_t k = 0; k < kColourCount; ++k) table.entries[k] = static_cast<std::int16_t>(k);
  EXPECT_EQ(background(table), 0);
  const struct {
    Colour colour;
    // Serves as the expected value and as the index, which are equal here: hour 12 starts at 5 + 2
    // * 12 = 29, with its foreground at 30.
    std::int16_t intensity;
  } cases[] = {{box_colour(table), 1},       {title_colour(table), 3},
               {hour_colour(table, 0), 5},   {hour_colour(table, 1), 7},
               {hour_colour(table, 12), 29}, {hour_colour(table, 23), 51}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.colour.intensity, c.intensity);
    EXPECT_EQ(c.colour.foreground, c.intensity + 1);
  }

  // Starts all zero, and the whole array is compared at the end, so a setter that touched a
  // neighbouring entry would fail too. Hour 23 lands on 5 + 2 * 23 = 51 and on 52, the last entry.
  ColourTable written;
  set_background(written, -1);
  set_colour(written, hour_slot(23), {7, 8});
  set_colour(written, kTitleSlot, {5, 6});
  std::array<std::int16_t, kColourCount> expected{};
  expected[0] = -1;
  expected[3] = 5;
  expected[4] = 6;
  expected[51] = 7;
  expected[52] = 8;
  EXPECT_EQ(written.entries, expected);
}

// The table and texts of one read, returned by value so that a test can hold several results side
// by side.
struct Loaded {
  ColourTable table;
  BulletinTexts texts;
};

// Reads bytes as a colour file, over a table and texts that hold something else before.
Loaded read_bytes(std::string_view bytes, std::size_t count = kColourCount) {
  std::array<char, 64> buffer{};  // small, so that lines straddle refills
  platform::InputStream in;
  platform::open_input_memory(in, std::span<const char>(bytes.data(), bytes.size()), buffer);
  Loaded loaded;
  // Leaves 40 in entry 0 and "NONE\n" in both texts, so the zeros and empty texts expected of
  // short files can only come from the reader clearing them.
  install_default_colours(loaded.table, loaded.texts);
  read_colour_file(in, count, loaded.table, loaded.texts);
  return loaded;
}

// Lines "1\n" to "n\n".
std::string numbered_lines(int n) {
  std::string lines;
  for (int k = 1; k <= n; ++k) lines += std::to_string(k) + "\n";
  return lines;
}

std::array<std::int16_t, kColourCount> numbered_entries(int n) {
  std::array<std::int16_t, kColourCount> entries{};
  for (int k = 1; k <= n && k <= static_cast<int>(kColourCount); ++k) {
    entries[static_cast<std::size_t>(k - 1)] = static_cast<std::int16_t>(k);
  }
  return entries;
}

struct ValueCase {
  std::string_view bytes;
  std::int16_t value;
};

// A number ends at the first character that is no digit, and a line without digits gives 0. The
// result is cut to 16 bits: 65535 becomes -1, 32768 becomes -32768, and -32769 becomes -32769 +
// 65536 = 32767.
TEST(ReadColourFile, ParsesAValueLine) {
  const ValueCase cases[] = {
      {"40\n", 40},
      {"+37\n", 37},
      {"-1\n", -1},
      {"   33\n", 33},
      {"\t\v\f 7\n", 7},
      {"abc\n", 0},
      {"33abc\n", 33},
      {"40 word\n", 40},
      {"\n", 0},
      {" ; remark\n", 0},
      {"+-3\n", 0},
      {"- 3\n", 0},
      {"65535\n", -1},
      {"65536\n", 0},
      {"32768\n", -32768},
      {"-32769\n", 32767},
      {"-65535\n", 1},
      {"4294967337\n", 41},  // 2^32 + 41: the digits wrap modulo 2^32
      {"3\r\n", 3},
      {"3\r4\n", 34},           // a CR is dropped wherever it stands
      {"\0" "7\n"sv, 0},        // the text ends at its first NUL: empty, loses nothing
      {"33\0" "9\n"sv, 33},     // "33" ends in no line end, so it keeps its last digit
      {"33", 33},               // a last line without a line end keeps its last digit
      {"-", 0},
  };
  for (const ValueCase& c : cases) {
    // With a count of 1 the first line is the only value, so entry 0 alone shows how it was
    // parsed.
    const Loaded loaded = read_bytes(c.bytes, 1);
    EXPECT_EQ(loaded.table.entries[0], c.value) << "line \"" << c.bytes << "\"";
  }
}

// Comment lines use up neither a value nor a text, so a file of nothing else loads like an empty
// one, even when its comment has no line end.
TEST(ReadColourFile, FileWithoutValuesGivesZerosAndNoTexts) {
  for (std::string_view bytes : {""sv, "; only\n;comments\n"sv, ";no line end"sv}) {
    const Loaded loaded = read_bytes(bytes);
    EXPECT_EQ(loaded.table.entries, (std::array<std::int16_t, kColourCount>{})) << bytes;
    EXPECT_TRUE(loaded.texts.header.empty()) << bytes;
    EXPECT_TRUE(loaded.texts.footer.empty()) << bytes;
  }
}

TEST(ReadColourFile, EntriesAFileDoesNotReachStayZero) {
  const Loaded loaded = read_bytes(numbered_lines(10));
  EXPECT_EQ(loaded.table.entries, numbered_entries(10));
  EXPECT_TRUE(loaded.texts.header.empty());
  EXPECT_TRUE(loaded.texts.footer.empty());
}

TEST(ReadColourFile, OnlyALeadingSemicolonMakesAComment) {
  // Three of the seven lines are comments and take no entry; the other four fill entries 0 to 3
  // exactly.
  const Loaded loaded = read_bytes(";c\n40\n\n ; remark\n;x\n;\n7\n", 4);
  EXPECT_EQ(loaded.table.entries[0], 40);
  EXPECT_EQ(loaded.table.entries[1], 0);  // the empty line
  EXPECT_EQ(loaded.table.entries[2], 0);  // the blank before ';'
  EXPECT_EQ(loaded.table.entries[3], 7);
}

struct TextsCase {
  const char* name;
  // Owned strings, because the cases are joined at run time from the value lines and their own
  // endings.
  std::string bytes;
  std::string header;
  std::string footer;
};

TEST(ReadColourFile, TakesTheHeaderAndFooterLines) {
  const std::string values = numbered_lines(53);
  const TextsCase cases[] = {
      {"plain", values + "Head %s\n" + "Foot\n" + "not read\n", "Head %s\n", "Foot\n"},
      {"CR LF", testing::dos(values + "Head\n" + "Foot\n"), "Head\n", "Foot\n"},
      {"comments skipped", values + ";c\nHead\n;c\n;c\nFoot\n", "Head\n", "Foot\n"},
      {"blank header", values + "\nFoot\n", "\n", "Foot\n"},
      {"footer without line end", values + "Head\nFoot", "Head\n", "Foot"},
      {"no footer", values + "Head\n", "Head\n", ""},
      {"NUL ends the text", values + std::string("He\0ad\n", 6) + "Foot\n", "He", "Foot\n"},
      {"marker", values + "NONE\nNONE\n", "NONE\n", "NONE\n"},
  };
  for (const TextsCase& c : cases) {
    const Loaded loaded = read_bytes(c.bytes);
    EXPECT_EQ(loaded.table.entries, numbered_entries(53)) << c.name;
    EXPECT_EQ(loaded.texts.header.view(), c.header) << c.name;
    EXPECT_EQ(loaded.texts.footer.view(), c.footer) << c.name;
  }
}

TEST(ReadColourFile, LinesAfterTheValuesAreTextsWhateverTheyHold) {
  const Loaded sixty = read_bytes(numbered_lines(60));
  EXPECT_EQ(sixty.table.entries, numbered_entries(53));
  EXPECT_EQ(sixty.texts.header.view(), "54\n");
  EXPECT_EQ(sixty.texts.footer.view(), "55\n");

  // One value short: the header line becomes the 53rd value, the footer line the header.
  const Loaded short_one = read_bytes(numbered_lines(52) + "NONE\nFoot\n");
  // "NONE" parses as 0, so the last entry equals the 0 that numbered_entries(52) leaves there.
  EXPECT_EQ(short_one.table.entries, numbered_entries(52));
  EXPECT_EQ(short_one.texts.header.view(), "Foot\n");
  EXPECT_TRUE(short_one.texts.footer.empty());
}

TEST(ReadColourFile, LongLineArrivesInPiecesOfTheLineLimit) {
  // The first piece is 255 blanks and "1"; it loses that "1" as if it were its line end.
  const Loaded value = read_bytes(std::string(255, ' ') + "12\n" + "5\n", 3);
  EXPECT_EQ(value.table.entries[0], 0);
  // The rest of the long line, "2\n", counts as a line of its own, which moves the 5 on to entry
  // 2.
  EXPECT_EQ(value.table.entries[1], 2);
  EXPECT_EQ(value.table.entries[2], 5);

  const Loaded text = read_bytes(numbered_lines(53) + std::string(300, 'h') + "\n");
  // A text piece holds up to 256 characters and keeps its last one, unlike a value piece. The
  // remaining 300 - 256 = 44 characters and the line end then take the footer's place.
  EXPECT_EQ(text.texts.header.view(), std::string(256, 'h'));
  EXPECT_EQ(text.texts.footer.view(), std::string(44, 'h') + "\n");
}

// The line numbers of the texts, as a sysop counts them in an editor: comments count, and so
// does a long line once, however many reads it takes.
TEST(ReadColourFile, TellsTheLinesOfTheTexts) {
  const std::string values = numbered_lines(53);
  const struct {
    const char* name;
    std::string bytes;
    std::uint32_t header_line;
    std::uint32_t footer_line;
  } cases[] = {
      {"right after the values", values + "Head\nFoot\n", 54, 55},
      {"comments between", ";c\n" + values + ";c\nHead\n;c\n;c\nFoot\n", 56, 59},
      {"CR LF", testing::dos(values + "Head\nFoot\n"), 54, 55},
      // its two pieces are two values: "52" on line 53 is the header
      {"a long value line", std::string(300, ' ') + "\n" + numbered_lines(52) + "H\n", 53, 54},
      {"a long header: the footer is its second piece", values + std::string(300, 'h'), 54, 54},
      {"no footer", values + "Head\n", 54, 0},
      {"no texts", values, 0, 0},
  };
  for (const auto& c : cases) {
    const Loaded loaded = read_bytes(c.bytes);
    EXPECT_EQ(loaded.texts.header_line, c.header_line) << c.name;
    EXPECT_EQ(loaded.texts.footer_line, c.footer_line) << c.name;
  }
}

TEST(ReadColourFile, LastValueWithoutLineEndKeepsItsLastDigit) {
  // The file ends inside the 53rd value. Were the last character dropped as a line end, entry 52
  // would be 3.
  std::string bytes = numbered_lines(52) + "33";
  const Loaded loaded = read_bytes(bytes);
  EXPECT_EQ(loaded.table.entries[52], 33);
  EXPECT_EQ(loaded.table.entries[51], 52);
}

struct MarkerCase {
  std::string_view last_lines;  // after the 53 values
  std::string_view header;
  std::string_view footer;
  // Kept apart from the stored text, since a marker is stored but not shown.
  bool header_shown;
  bool footer_shown;
};

// Only the exact capitals "NONE" form the marker. At the end of the file the reader completes it
// to "NONE\n"; a trailing blank, a further letter or lower case leaves an ordinary text, stored as
// it stands.
TEST(ReadColourFile, NoneWithOrWithoutLineEndIsTheMarker) {
  const MarkerCase cases[] = {
      {"NONE\nNONE\n", "NONE\n", "NONE\n", false, false},
      {"NONE\nNONE", "NONE\n", "NONE\n", false, false},  // the last line has no line end
      {"NONE", "NONE\n", "", false, false},
      {"Head\nNONE \n", "Head\n", "NONE \n", true, true},
      {"Head\nNONE ", "Head\n", "NONE ", true, true},
      {"none\nnone", "none\n", "none", true, true},
      {"NONE\nNONEX", "NONE\n", "NONEX", false, true},
      {"Head\nNON", "Head\n", "NON", true, true},
  };
  const std::string values = numbered_lines(53);
  for (const MarkerCase& c : cases) {
    const Loaded loaded = read_bytes(values + std::string(c.last_lines));
    EXPECT_EQ(loaded.texts.header.view(), c.header) << c.last_lines;
    EXPECT_EQ(loaded.texts.footer.view(), c.footer) << c.last_lines;
    // is_shown_text gets the stored text, so a final "NONE" is recognised only because the reader
    // has added its line end.
    EXPECT_EQ(is_shown_text(loaded.texts.header.view()), c.header_shown) << c.last_lines;
    EXPECT_EQ(is_shown_text(loaded.texts.footer.view()), c.footer_shown) << c.last_lines;
  }
}

// The whole text must equal the marker: a bare line end is still written as a blank line, and
// "NONE\n\n" is one character too long to match.
TEST(IsShownText, EmptyAndMarkerWriteNothing) {
  EXPECT_FALSE(is_shown_text(""));
  EXPECT_FALSE(is_shown_text("NONE\n"));
  EXPECT_TRUE(is_shown_text("\n"));
  EXPECT_TRUE(is_shown_text("NONE\n\n"));
  EXPECT_TRUE(is_shown_text("Welcome\n"));
}

// Compares with the scheme spelled out in kDefaults rather than with install_default_colours, so a
// wrong default there cannot hide itself.
void expect_defaults(const Loaded& loaded, const std::string& why) {
  EXPECT_EQ(loaded.table.entries, kDefaults) << why;
  EXPECT_EQ(loaded.texts.header.view(), "NONE\n") << why;
  EXPECT_EQ(loaded.texts.footer.view(), "NONE\n") << why;
}

// A read error before the footer line's end is told (a line may be cut short by it); one after
// it is never met, as nothing after the footer is read.
TEST(ReadColourFile, AReadErrorIsTold) {
  const std::string file = "; a comment\r\n" + numbered_lines(53) + "Welcome\r\nGoodbye\r\nmore";
  const std::size_t read_to = file.size() - 4;
  for (std::size_t cut = 0; cut <= read_to; ++cut) {
    std::array<char, 64> buffer{};
    platform::InputStream in;
    platform::open_input_memory(in, std::string_view(file).substr(0, cut), buffer,
                                platform::MemoryEnd::kReadError);
    Loaded loaded;
    EXPECT_EQ(read_colour_file(in, kColourCount, loaded.table, loaded.texts), cut == read_to)
        << cut;
  }
}

TEST(ReadColourFile, ExampleFileGivesExactlyTheDefaults) {
  const std::string bytes = testing::read_file(KORVEN_SOURCE_DIR "/examples/KORVEN.COL");
  // Must stop the test here: on an empty string size() - 2 wraps round and substr would throw.
  ASSERT_FALSE(bytes.empty());
  ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  // Visits each line feed in turn, so a single line saved without its CR fails and is reported by
  // its byte offset.
  for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) {
    ASSERT_EQ(bytes[at - 1], '\r') << "line end at byte " << at;
  }
  // Read over a zeroed table, so that only the file can give the defaults.
  std::array<char, 64> buffer{};
  // Opened here rather than through read_bytes, which installs the defaults first.
  platform::InputStream in;
  platform::open_input_memory(in, std::span<const char>(bytes.data(), bytes.size()), buffer);
  Loaded example;
  read_colour_file(in, kColourCount, example.table, example.texts);
  expect_defaults(example, "example file");
}

}  // namespace
}  // namespace korven::colour
