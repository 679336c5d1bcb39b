#include "bulletin/boxed_bulletin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bulletin_fixture.h"
#include "tests/support/program_run.h"

namespace korven::bulletin {
namespace {

using test_inputs::dos_lines;
using test_inputs::Fixture;
using test_inputs::kFixtureNames;
using test_inputs::load_fixture;
using test_inputs::render;

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(BoxedBulletin, MatchesTheExpectedFiles) {
  for (const std::string& name : kFixtureNames) {
    SCOPED_TRACE(name);
    const Fixture fixture = load_fixture(name);
    const std::string ansi = render(write_ansi_bulletin, fixture);
    const std::string text = render(write_text_bulletin, fixture);
    EXPECT_EQ(ansi, testing::read_file(test_inputs::data_path(name + ".ans")));
    EXPECT_EQ(text, testing::read_file(test_inputs::data_path(name + ".txt")));
    EXPECT_EQ(text.find('\x1B'), std::string::npos);
  }
}

// A date shorter than 8 characters is padded with spaces to 8 in the title line, so the box's
// right edge stays in column 78 (the ANSI bulletin's reset after it in column 79).
TEST(BoxedBulletin, ShortDatesArePaddedToEightColumns) {
  const char* dates[] = {"", "1", "3/1/94", "1234567", "03/01/94"};
  Fixture fixture = load_fixture("default");
  for (const char* from : dates) {
    for (const char* to : dates) {
      SCOPED_TRACE(std::string("from \"") + from + "\" to \"" + to + "\"");
      fixture.dates.from_date.assign(from);
      fixture.dates.to_date.assign(to);
      std::string from8 = from;
      std::string to8 = to;
      from8.resize(8, ' ');
      to8.resize(8, ' ');
      const std::string inner =
          std::string(17, ' ') + "Time Usage From " + from8 + " to " + to8 + std::string(18, ' ');
      ASSERT_EQ(inner.size(), 71u);
      EXPECT_EQ(dos_lines(render(write_text_bulletin, fixture))[1], "     \xB3" + inner + "\xB3");
      EXPECT_EQ(dos_lines(render(write_ansi_bulletin, fixture))[1],
                "\x1B[0;1;37;40m     \xB3\x1B[0;1;33;40m" + inner + "\x1B[0;1;37;40m\xB3 \x1B[0m");
    }
  }
}

// The header is written before everything else and the footer after everything else, as they
// stand; an empty text and the marker "NONE\n" write nothing.
TEST(BoxedBulletin, HeaderAndFooterTexts) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"NONE\n", ""},
      {"", ""},
      {"\n", "\r\n"},
      {"Header 100%% %s without a line end", "Header 100%% %s without a line end"},
      {"NONE \n", "NONE \r\n"},
  };
  Fixture fixture = load_fixture("default");
  const std::string plain_ansi = render(write_ansi_bulletin, fixture);
  const std::string plain_text = render(write_text_bulletin, fixture);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fixture.texts.header.assign(c.text);
    fixture.texts.footer.assign(c.text);
    const std::string written = c.written;
    EXPECT_EQ(render(write_ansi_bulletin, fixture), written + plain_ansi + written);
    EXPECT_EQ(render(write_text_bulletin, fixture), written + plain_text + written);
  }
}

// Every composed line item gets its own colour sequence, whatever numbers the table holds: a
// table of zeros (an empty colour file) and one of negative numbers are written unaltered.
TEST(BoxedBulletin, ColourNumbersAreWrittenUnaltered) {
  struct Case {
    std::int16_t value;
    const char* sequence;
  };
  const Case cases[] = {{0, "\x1B[0;0;0;0m"}, {-1, "\x1B[0;-1;-1;-1m"},
                        {-32768, "\x1B[0;-32768;-32768;-32768m"}};
  for (const char* name : {"empty", "scale57"}) {
    Fixture fixture = load_fixture(name);
    const std::size_t rows = fixture.scale_top / 10;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(c.value));
      fixture.colours.entries.fill(c.value);
      const std::string ansi = render(write_ansi_bulletin, fixture);
      // Top border 1, title 3, total 3, separator 1, each row 1 + 24 + 1, axis 1, numbers 1.
      EXPECT_EQ(count_of(ansi, "\x1B["), 10 + 26 * rows + (6 + rows));
      EXPECT_EQ(count_of(ansi, c.sequence), 10 + 26 * rows);
      EXPECT_EQ(count_of(ansi, "\x1B[0m\r\n"), 6 + rows);
    }
  }
}

}  // namespace
}  // namespace korven::bulletin
