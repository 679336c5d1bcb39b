// The ANSI bulletin as a real terminal shows it (libvterm reads it back).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bulletin/boxed_bulletin.h"
#include "tests/support/bulletin_fixture.h"
#include "tests/support/terminal_screen.h"

namespace korven::bulletin {
namespace {

using test_inputs::dos_lines;
using test_inputs::Fixture;
using test_inputs::kFixtureNames;
using test_inputs::load_fixture;
using test_inputs::render;

// What a terminal shows for one SGR triple "0;I;F;B" of the colour file's numbers.
struct Shown {
  int foreground;
  int background;
  bool bold;
};

Shown shown_colour(const colour::ColourTable& table, colour::Colour colour) {
  return {colour.foreground - 30, colour::background(table) - 40, colour.intensity == 1};
}

constexpr Shown kDefaultColour = {-1, -1, false};

// The colour a cell of a composed line must carry: column (from 1) of a line of the given kind.
enum class Kind { box, title, chart_row, numbers };

Shown expected_colour(const colour::ColourTable& table, Kind kind, int column, int plain_width) {
  const Shown box = shown_colour(table, colour::box_colour(table));
  const int ansi_width = plain_width + (kind == Kind::numbers ? 3 : 1);
  if (column > ansi_width) return kDefaultColour;
  if (column <= 6 || column >= plain_width) return box;
  if (kind == Kind::title) return shown_colour(table, colour::title_colour(table));
  if (kind == Kind::chart_row) {
    const auto hour = static_cast<std::size_t>((column - 7) / 3);
    return shown_colour(table, colour::hour_colour(table, hour));
  }
  return box;
}

// The bytes with each byte from 0x80 up as the UTF-8 of the code point of that value. The
// installed libvterm reads high bytes through its ASCII character set even in 8-bit mode (0xDA
// shows as "Z"), so the bulletin goes in as UTF-8; each byte still fills exactly one column.
std::string as_utf8(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

// The ANSI bulletin on an 80-column terminal shows the plain text bulletin's characters, every
// cell in the colour the table gives it, and nothing beyond each line's last column.
TEST(BoxedBulletin, AnsiOnATerminalShowsThePlainTextInColour) {
  for (const std::string& name : kFixtureNames) {
    SCOPED_TRACE(name);
    const Fixture fixture = load_fixture(name);
    const std::string ansi = render(write_ansi_bulletin, fixture);
    const std::vector<std::string> plain = dos_lines(render(write_text_bulletin, fixture));

    const std::string header(fixture.texts.header.view());
    const int header_lines =
        colour::is_shown_text(header) ? static_cast<int>(std::count(header.begin(), header.end(), '\n')) : 0;
    const int chart_rows = fixture.scale_top / 10;
    const int rows = static_cast<int>(plain.size());
    auto kind_of = [&](int row) {  // row from 1; nothing for a header or footer line
      const int line = row - header_lines;
      if (line == 2 || line == 3) return Kind::title;
      if (line >= 5 && line < 5 + chart_rows) return Kind::chart_row;
      if (line == 5 + chart_rows + 1) return Kind::numbers;
      return Kind::box;
    };
    auto composed = [&](int row) {
      return row > header_lines && row <= header_lines + 4 + chart_rows + 2;
    };

    korven::testing::TerminalScreen screen(rows + 2, 80, false);
    screen.feed(as_utf8(ansi));
    EXPECT_EQ(screen.cursor_row(), rows + 1);
    EXPECT_EQ(screen.cursor_column(), 1);

    // The same bytes with a probe character before every line end: it must stand right after
    // the line's last column, in the terminal's default colours (the reset came before it).
    std::string probed;
    for (const std::string& line : dos_lines(ansi)) probed += line + "#\r\n";
    korven::testing::TerminalScreen probe_screen(rows + 2, 80, false);
    probe_screen.feed(as_utf8(probed));

    for (int row = 1; row <= rows; ++row) {
      SCOPED_TRACE("row " + std::to_string(row));
      const std::string& line = plain[static_cast<std::size_t>(row - 1)];
      const int width = static_cast<int>(line.size());
      for (int column = 1; column <= 80; ++column) {
        const auto cell = screen.cell(row, column);
        const char expected = column <= width ? line[static_cast<std::size_t>(column - 1)] : ' ';
        ASSERT_EQ(cell.character, static_cast<unsigned char>(expected)) << "column " << column;
        const Shown colour = composed(row) ? expected_colour(fixture.colours, kind_of(row),
                                                             column, width)
                                           : kDefaultColour;
        ASSERT_EQ(cell.foreground, colour.foreground) << "column " << column;
        ASSERT_EQ(cell.background, colour.background) << "column " << column;
        ASSERT_EQ(cell.bold, colour.bold) << "column " << column;
      }
      const int probe_column =
          composed(row) ? width + (kind_of(row) == Kind::numbers ? 3 : 1) + 1 : width + 1;
      const auto probe = probe_screen.cell(row, probe_column);
      EXPECT_EQ(probe.character, static_cast<unsigned>('#'));
      EXPECT_EQ(probe.foreground, -1);
      EXPECT_EQ(probe.background, -1);
      EXPECT_FALSE(probe.bold);
    }
  }
}

}  // namespace
}  // namespace korven::bulletin
