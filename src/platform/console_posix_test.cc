// The console on a POSIX system: what a terminal or a file is sent, and the choice of mode.
#include "platform/console.h"

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/console_cells.h"
#include "tests/support/program_run.h"
#include "tests/support/terminal_screen.h"

namespace korven::platform {
namespace {

using korven::testing::cell_at;
using korven::testing::row_text;
using korven::testing::TerminalScreen;
using korven::testing::write_at;

// A console whose output is kept in a memory file, for reading back.
struct CapturedConsole {
  Console console;
  // A memory file is no terminal, so console_start would choose plain mode for it; the constructor
  // therefore sets the mode directly. As a member, fd is open before the constructor body uses it.
  int fd = memfd_create("console_test", 0);

  explicit CapturedConsole(ConsoleMode mode) { console_start_in_mode(console, fd, mode); }
  ~CapturedConsole() { close(fd); }
  std::string output() const { return testing::read_from_start(fd); }
};

// The palette index a terminal shows for a PC text colour: SGR 30-37 index the ANSI order
// black, red, green, yellow, blue, magenta, cyan, white; 90-97 the bright ones from 8.
int terminal_index(int pc_colour) {
  // The two orders swap the red and blue bits: PC 1 is terminal 4 and PC 4 is terminal 1. Bright
  // colours do the same from 8 up, so PC 12 is 9.
  static constexpr std::array<int, 16> kIndex = {0, 4, 2, 6, 1, 5, 3, 7,
                                                 8, 12, 10, 14, 9, 13, 11, 15};
  return kIndex[static_cast<std::size_t>(pc_colour)];
}

// Checks that the terminal shows the model: every character, and the colour of every non-blank
// cell (the foreground of a blank does not show).
void expect_terminal_shows_model(const TerminalScreen& screen, const Console& console) {
  // The walk covers the whole screen, so leftovers in cells the model holds as blank are found as
  // well as missing text.
  for (int row = 1; row <= kConsoleRows; ++row) {
    for (int column = 1; column <= kConsoleColumns; ++column) {
      const ConsoleCell& model = cell_at(console, column, row);
      const auto shown = screen.cell(row, column);
      const auto byte = static_cast<unsigned char>(model.character);
      // Bytes from 0x80 up appear as other characters on the terminal, so only their colour is
      // compared here. Tests that use them check the glyphs themselves.
      if (byte < 0x80) {
        ASSERT_EQ(shown.character, byte) << "column " << column << " row " << row;
      }
      if (model.character != ' ') {
        ASSERT_EQ(shown.foreground, terminal_index(model.colour))
            << "column " << column << " row " << row;
      }
    }
  }
}

// Clears, colours, bells and a flush must leave no trace in the output of a plain console.
TEST(ConsolePlain, WritesNothingButTheFinalScreenAtFinish) {
  CapturedConsole captured(ConsoleMode::kPlain);
  Console& console = captured.console;
  console_clear(console);
  console_set_colour(console, 12);
  write_at(console, 34, 4, "Version 2.00");
  console_set_colour(console, 9);
  write_at(console, 5, 7, "\aError Opening x file for Input ...... Aborting!\a");
  console_flush(console);
  EXPECT_EQ(captured.output(), "");
  console_finish(console);
  // Three empty rows come before row 4, and 33 blanks stand for the columns left of 34. The bells
  // in the second text take no cell, so it still starts after four blanks.
  EXPECT_EQ(captured.output(), "\n\n\n" + std::string(33, ' ') + "Version 2.00\n\n\n" +
                                   "    Error Opening x file for Input ...... Aborting!\n");
  const std::string once = captured.output();
  console_finish(console);  // a second finish writes nothing more
  EXPECT_EQ(captured.output(), once);
}

TEST(ConsoleTerminal, TheTerminalShowsTheModelInItsColours) {
  CapturedConsole captured(ConsoleMode::kTerminal);
  Console& console = captured.console;
  // Painted before the clear, so row 10 really is on the terminal. The later paint skips that row
  // as blank, and only the erase sequence can remove the text.
  write_at(console, 1, 10, "left over before the clear");
  console_flush(console);
  console_clear(console);
  console_set_colour(console, 12);
  write_at(console, 29, 1, "Qyx Software Presents!");
  write_at(console, 18, 3, std::string(44, '-'));
  console_set_colour(console, 9);
  // The text has 14 + 62 + 23 = 99 characters, so from column 1 it fills row 7 with 80 and leaves
  // 19 for row 8.
  const std::string visible = "Error Opening " + std::string(62, 'p') + " file for Output ......";
  write_at(console, 1, 7, "\a" + visible + "\a");
  // Three bytes above 0x7F, to be shown as a full block, a light shade and an e with acute accent.
  write_at(console, 1, 20, "\xDB\xB0\x82");
  console_finish(console);

  TerminalScreen screen(kConsoleRows, kConsoleColumns, false);
  screen.feed(captured.output());
  expect_terminal_shows_model(screen, console);
  // Fails if the clear is not sent, or is sent after the rows instead of before them.
  EXPECT_EQ(screen.row_text(10), "");
  EXPECT_EQ(screen.row_text(7), visible.substr(0, 80));
  EXPECT_EQ(screen.row_text(8), visible.substr(80));
  EXPECT_EQ(screen.cell(1, 29).foreground, 9);   // light red
  EXPECT_EQ(screen.cell(7, 1).foreground, 12);   // light blue
  EXPECT_EQ(screen.cell(20, 1).character, 0x2588u);  // code page 437 glyphs
  EXPECT_EQ(screen.cell(20, 2).character, 0x2591u);
  EXPECT_EQ(screen.cell(20, 3).character, 0x00E9u);
  EXPECT_EQ(screen.bells(), 2);
  // Row 20 is the last one in use, so the finish leaves the cursor at the start of row 21.
  EXPECT_EQ(screen.cursor_row(), 21);
  EXPECT_EQ(screen.cursor_column(), 1);
  screen.feed("after");  // attributes were reset
  EXPECT_EQ(screen.cell(21, 1).foreground, -1);
}

TEST(ConsoleTerminal, EveryPcColourMapsToItsTerminalColour) {
  CapturedConsole captured(ConsoleMode::kTerminal);
  Console& console = captured.console;
  console_clear(console);
  for (int colour = 0; colour < 16; ++colour) {
    console_set_colour(console, colour);
    // One visible character for each colour: a blank would not do, since painting skips the colour
    // of blanks.
    console_write(console, "#");
  }
  console_finish(console);
  TerminalScreen screen(kConsoleRows, kConsoleColumns, false);
  screen.feed(captured.output());
  expect_terminal_shows_model(screen, console);
  const std::string bytes = captured.output();
  // PC colour 12 is sent as 91. Bold is ruled out because some terminals show it as a heavier font
  // rather than a brighter colour.
  EXPECT_NE(bytes.find("\x1B[91m"), std::string::npos);  // bright colours as 90-97, not bold
  EXPECT_EQ(bytes.find("\x1B[1m"), std::string::npos);
}

TEST(ConsoleTerminal, RepaintsKeepTheTailOfALongerNumber) {
  CapturedConsole captured(ConsoleMode::kTerminal);
  Console& console = captured.console;
  console_clear(console);
  write_at(console, 5, 13, "Processing Caller ");
  write_at(console, 23, 13, "#12345");
  // This flush puts the long number on the terminal, so the finish has to repaint a row that is
  // already there.
  console_flush(console);
  write_at(console, 23, 13, "#99");
  console_finish(console);
  TerminalScreen screen(kConsoleRows, kConsoleColumns, false);
  screen.feed(captured.output());
  // The short write replaces three cells, "#12", and the repaint takes the whole row from the
  // model, so "345" stays.
  EXPECT_EQ(screen.row_text(13), "    Processing Caller #99345");
  EXPECT_EQ(screen.cursor_row(), 14);
}

TEST(ConsoleTerminal, ManyWritesArePaintedAtABoundedRateAndTheLastOneIsShown) {
  CapturedConsole captured(ConsoleMode::kTerminal);
  Console& console = captured.console;
  console_clear(console);
  write_at(console, 5, 13, "Processing Caller ");
  constexpr int kRecords = 200000;
  for (int number = 1; number <= kRecords; ++number) {
    // The number grows from one digit to six, so no shorter one follows a longer one and the final
    // row has no leftover digits.
    write_at(console, 23, 13, "#" + std::to_string(number));
  }
  console_finish(console);
  const std::string bytes = captured.output();
  // A paint of row 13 is some 40 bytes; painting every write would send megabytes.
  EXPECT_LT(bytes.size(), 40'000u);
  TerminalScreen screen(kConsoleRows, kConsoleColumns, false);
  screen.feed(bytes);
  // The last number may fall between two paints; the finish paints it whatever the interval.
  EXPECT_EQ(screen.row_text(13), "    Processing Caller #200000");
}

TEST(ConsoleTerminal, AFinishWithTheBottomRowWrittenEndsWithALineFeed) {
  CapturedConsole captured(ConsoleMode::kTerminal);
  Console& console = captured.console;
  console_clear(console);
  write_at(console, 1, 24, "second last");
  // Uses the bottom row, so the finish has no free row below and must send a line feed.
  write_at(console, 1, 25, "last");
  console_finish(console);
  TerminalScreen screen(kConsoleRows, kConsoleColumns, false);
  screen.feed(captured.output());
  // The terminal has scrolled by one, so rows 24 and 25 of the model show at 23 and 24. The shared
  // model check would fail here, because the model itself did not scroll.
  EXPECT_EQ(screen.row_text(23), "second last");
  EXPECT_EQ(screen.row_text(24), "last");
  EXPECT_EQ(screen.row_text(25), "");
  EXPECT_EQ(screen.cursor_row(), 25);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(ConsoleTerminal, WrappedAndScrolledTextIsRepaintedWhereTheModelHasIt) {
  CapturedConsole captured(ConsoleMode::kTerminal);
  Console& console = captured.console;
  console_clear(console);
  for (int row = 1; row <= kConsoleRows; ++row) write_at(console, 1, row, "row " + std::to_string(row));
  console_flush(console);
  // Six characters fill columns 75 to 80 of row 5, and "ghij" overwrites "row " at the start of
  // row 6, leaving its "6".
  write_at(console, 75, 5, "abcdefghij");
  // Moves away from the end of the text, to show that a paint puts the cursor where the model has
  // it and not after the last painted row.
  console_move(console, 40, 12);
  console_flush(console);
  {
    // A new screen gets the whole output from the start, since the capture keeps what earlier
    // paints sent.
    TerminalScreen screen(kConsoleRows, kConsoleColumns, false);
    screen.feed(captured.output());
    expect_terminal_shows_model(screen, console);
    EXPECT_EQ(screen.row_text(6), "ghij6");
    EXPECT_EQ(screen.cursor_column(), 40);
    EXPECT_EQ(screen.cursor_row(), 12);
  }
  // Wraps out of the bottom row: "012345" ends row 25, the screen scrolls, and "6789" starts the
  // new bottom row. The changed row positions make a repaint of the whole screen necessary.
  write_at(console, 75, 25, "0123456789");
  console_flush(console);
  TerminalScreen screen(kConsoleRows, kConsoleColumns, false);
  screen.feed(captured.output());
  expect_terminal_shows_model(screen, console);
  EXPECT_EQ(screen.row_text(1), "row 2");
  EXPECT_EQ(screen.row_text(5), "ghij6");  // row 6 before the scroll
  EXPECT_EQ(screen.row_text(25), "6789");
  EXPECT_EQ(screen.cursor_row(), 25);
  EXPECT_EQ(screen.cursor_column(), 5);
}

// Sets an environment variable (nullptr: unsets it) for the life of the object.
struct ScopedVariable {
  // The pointer is kept without a copy, so the name must outlive the object; the tests pass
  // literals.
  const char* name;
  std::optional<std::string> saved;
  ScopedVariable(const char* variable, const char* value) : name(variable) {
    // The old value is copied, because the storage getenv points to may change once the variable
    // is set.
    if (const char* old = getenv(name)) saved = old;
    set(value);
  }
  // Puts the old value back, or unsets the variable if there was none, so later tests see the
  // environment as it was.
  ~ScopedVariable() { set(saved ? saved->c_str() : nullptr); }
  // An empty string sets the variable to empty, which is a different case from nullptr, and the
  // tests below use both.
  void set(const char* value) const {
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
};

struct Pty {
  int controller = -1;
  int terminal = -1;
  // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
  // used in a constructor.
  Pty() { EXPECT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    close(terminal);
    close(controller);
  }
};

TEST(ConsoleStart, OnlyATerminalWithAUsableTermGetsEscapeSequences) {
  Pty pty;
  // The write end serves as a valid descriptor that is no terminal.
  std::array<int, 2> pipe_ends{};
  ASSERT_EQ(pipe(pipe_ends.data()), 0);
  struct Case {
    const char* term;
    int fd;
    ConsoleMode expected;
  };
  // The first four cases keep the terminal and vary TERM; the last two keep a good TERM and vary
  // the descriptor. Each condition is thus seen to fail alone.
  for (const Case& c : {Case{"xterm", pty.terminal, ConsoleMode::kTerminal},
                        Case{"dumb", pty.terminal, ConsoleMode::kPlain},
                        Case{"", pty.terminal, ConsoleMode::kPlain},
                        Case{nullptr, pty.terminal, ConsoleMode::kPlain},
                        Case{"xterm", pipe_ends[1], ConsoleMode::kPlain},
                        Case{"xterm", -1, ConsoleMode::kPlain}}) {
    SCOPED_TRACE(std::string(c.term == nullptr ? "(unset)" : c.term) + " fd " +
                 std::to_string(c.fd));
    // Restored at the end of each pass, so one case cannot leak into the next.
    ScopedVariable term("TERM", c.term);
    Console console;
    console_start(console, c.fd);
    EXPECT_EQ(console.mode, c.expected);
    // The descriptor is kept in plain mode too, since the final screen is still written to it.
    EXPECT_EQ(console.fd, c.fd);
  }
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

TEST(ConsoleStart, TheLocaleTellsWhetherTheTerminalReadsUtf8) {
  Pty pty;
  // Keeps the choice of mode fixed, so the cases differ only in the locale.
  ScopedVariable term("TERM", "xterm");
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  // LC_ALL comes before LC_CTYPE, and that before LANG: "C" in LC_ALL gives false although both
  // others name UTF-8. Empty values count as unset, and "utf8" is accepted as well as "UTF-8".
  for (const Case& c : {Case{nullptr, nullptr, "en_US.UTF-8", true},
                        Case{nullptr, nullptr, "de_DE.utf8", true},
                        Case{nullptr, "C.UTF-8", "C", true},
                        Case{"C", "C.UTF-8", "en_US.UTF-8", false},
                        Case{"", "", "C.UTF-8", true},
                        Case{nullptr, nullptr, "de_DE.ISO-8859-1", false},
                        Case{nullptr, nullptr, nullptr, false}}) {
    ScopedVariable lc_all("LC_ALL", c.lc_all);
    ScopedVariable lc_ctype("LC_CTYPE", c.lc_ctype);
    ScopedVariable lang("LANG", c.lang);
    Console console;
    console_start(console, pty.terminal);
    EXPECT_EQ(console.utf8, c.utf8) << (c.lc_all ? c.lc_all : "-") << " "
                                    << (c.lc_ctype ? c.lc_ctype : "-") << " "
                                    << (c.lang ? c.lang : "-");
  }
}

TEST(ConsoleTerminal, WithoutUtf8HighBytesArePaintedAsQuestionMarks) {
  CapturedConsole captured(ConsoleMode::kTerminal);
  Console& console = captured.console;
  // Has to come after the start in the constructor, which sets utf8 back to true.
  console.utf8 = false;
  // 0x9B is the one-byte form of ESC [ on terminals that take 8-bit controls, so sending it raw
  // could start a sequence.
  write_at(console, 1, 1, "a\x9B\xDB\xFFz");
  console_finish(console);
  const std::string bytes = captured.output();
  // Looks at the raw output, since a screen could hide a high byte it ignores.
  for (const char byte : bytes) ASSERT_LT(static_cast<unsigned char>(byte), 0x80u);
  TerminalScreen screen(kConsoleRows, kConsoleColumns, false);
  screen.feed(bytes);
  EXPECT_EQ(screen.row_text(1), "a???z");
  EXPECT_EQ(row_text(console, 1), "a\x9B\xDB\xFFz");  // the model keeps the bytes
}

}  // namespace
}  // namespace korven::platform
