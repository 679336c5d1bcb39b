// The console's screen model: what every operation leaves in the cells, on any system.
#include "platform/console.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/console_cells.h"

namespace korven::platform {
namespace {

using korven::testing::cell_at;
using korven::testing::row_text;
using korven::testing::write_at;

// Descriptor -1 is no terminal, so these tests run in plain mode and look at the cells alone.
TEST(ConsoleModel, ClearBlanksInTheCurrentColourAndHomesTheCursor) {
  Console console;
  console_start(console, -1);
  // Leaves something to clear, in the old colour and away from the home position.
  write_at(console, 10, 10, "text");
  console_set_colour(console, 9);
  console_clear(console);
  EXPECT_EQ(console.column, 1);
  EXPECT_EQ(console.row, 1);
  for (const auto& row : console.cells) {
    for (const ConsoleCell& cell : row) {
      ASSERT_EQ(cell.character, ' ');
      ASSERT_EQ(cell.colour, 9);
    }
  }
}

TEST(ConsoleModel, TextReachingTheRightEdgeGoesOnAtColumnOneOfTheNextRow) {
  Console console;
  console_start(console, -1);
  write_at(console, 75, 3, "0123456789");
  // Columns 75 to 80 take six characters; the other four start row 4 and leave the cursor at
  // column 5.
  EXPECT_EQ(row_text(console, 3), std::string(74, ' ') + "012345");
  EXPECT_EQ(row_text(console, 4), "6789");
  EXPECT_EQ(console.column, 5);
  EXPECT_EQ(console.row, 4);

  write_at(console, 79, 10, "ab");  // ends exactly at the edge
  // The cursor has already wrapped, although nothing has been written to row 11.
  EXPECT_EQ(console.column, 1);
  EXPECT_EQ(console.row, 11);
  EXPECT_EQ(row_text(console, 11), "");
}

TEST(ConsoleModel, TheScreenScrollsAtTheBottom) {
  Console console;
  console_start(console, -1);
  for (int row = 1; row <= kConsoleRows; ++row) write_at(console, 1, row, "row " + std::to_string(row));
  console_set_colour(console, 12);
  // "abc" fills columns 78 to 80 of the bottom row, the screen scrolls, and "de" lands in the new
  // row.
  write_at(console, 78, 25, "abcde");
  EXPECT_EQ(row_text(console, 1), "row 2");
  EXPECT_EQ(row_text(console, 23), "row 24");
  // "row 25" and 71 blanks make 77 columns, so "abc" ends at column 80.
  EXPECT_EQ(row_text(console, 24), "row 25" + std::string(71, ' ') + "abc");
  EXPECT_EQ(row_text(console, 25), "de");
  EXPECT_EQ(cell_at(console, 3, 25).colour, 12);  // the new row is blank in the current colour
  EXPECT_EQ(console.column, 3);
  EXPECT_EQ(console.row, 25);

  write_at(console, 80, 25, "z");  // the last cell scrolls at once
  // The two characters left in the row and 77 blanks bring "z" to column 80.
  EXPECT_EQ(row_text(console, 24), "de" + std::string(77, ' ') + "z");
  EXPECT_EQ(row_text(console, 25), "");
  EXPECT_EQ(console.column, 1);
  EXPECT_EQ(console.row, 25);
}

TEST(ConsoleModel, BellShowsNothingAndLeavesTheCursor) {
  Console console;
  console_start(console, -1);
  write_at(console, 5, 7, "\aError\a");
  EXPECT_EQ(row_text(console, 7), "    Error");
  // Five letters from column 5 end before column 10; the two bells add nothing.
  EXPECT_EQ(console.column, 10);
  // Plain mode never rings them, so the count stays for the test to see.
  EXPECT_EQ(console.pending_bells, 2);
}

TEST(ConsoleModel, AMoveOffTheScreenIsIgnored) {
  struct Move {
    int column;
    int row;
  };
  // The first four miss one limit by exactly one; the last has a valid row, which must not be
  // taken on its own.
  for (const Move move : {Move{0, 5}, Move{81, 5}, Move{5, 0}, Move{5, 26}, Move{-3, -3},
                          Move{-19, 7}}) {
    SCOPED_TRACE(std::to_string(move.column) + "," + std::to_string(move.row));
    Console console;
    console_start(console, -1);
    // A known place away from the start, so a reset to 1,1 would show as well.
    console_move(console, 12, 7);
    console_move(console, move.column, move.row);
    EXPECT_EQ(console.column, 12);
    EXPECT_EQ(console.row, 7);
  }
  Console console;
  console_start(console, -1);
  // The far corner is still on the screen and must be accepted.
  console_move(console, 80, 25);
  EXPECT_EQ(console.column, 80);
  EXPECT_EQ(console.row, 25);
}

TEST(ConsoleModel, ClearToEndOfRowKeepsTheCursorAndWhatIsLeftOfIt) {
  Console console;
  console_start(console, -1);
  // Fills the row to its edge, so the clear has to reach column 80.
  write_at(console, 1, 7, std::string(80, 'x'));
  write_at(console, 1, 8, "next row");
  console_set_colour(console, 9);
  console_move(console, 10, 7);
  console_clear_to_end_of_row(console);
  // Nine characters remain: the clear starts at the cursor's own cell, column 10.
  EXPECT_EQ(row_text(console, 7), "xxxxxxxxx");
  EXPECT_EQ(row_text(console, 8), "next row");
  EXPECT_EQ(cell_at(console, 80, 7).colour, 9);
  // The cell left of the cursor keeps the colour it was written in.
  EXPECT_EQ(cell_at(console, 9, 7).colour, 7);
  EXPECT_EQ(console.column, 10);
  EXPECT_EQ(console.row, 7);
}

TEST(ConsoleModel, EachCellKeepsTheColourItWasWrittenIn) {
  Console console;
  console_start(console, -1);
  console_set_colour(console, 12);
  write_at(console, 1, 1, "AB");
  console_set_colour(console, 9);
  console_write(console, "C");
  console_set_colour(console, 16);  // not a PC text colour: ignored
  console_write(console, "D");
  EXPECT_EQ(cell_at(console, 1, 1).colour, 12);
  EXPECT_EQ(cell_at(console, 2, 1).colour, 12);
  EXPECT_EQ(cell_at(console, 3, 1).colour, 9);
  // The refused 16 leaves 9 in force, rather than falling back to the default.
  EXPECT_EQ(cell_at(console, 4, 1).colour, 9);
  EXPECT_EQ(cell_at(console, 5, 1).colour, 7);  // untouched
}

TEST(ConsoleModel, AShorterNumberLeavesTheTailOfTheLongerOneVisible) {
  Console console;
  console_start(console, -1);
  write_at(console, 5, 13, "Processing Caller ");
  write_at(console, 23, 13, "#12345");
  // Overwrites "#12" and nothing more, so "345" stays.
  write_at(console, 23, 13, "#99");
  EXPECT_EQ(row_text(console, 13), "    Processing Caller #99345");
}

TEST(ConsoleModel, ControlBytesShowAsQuestionMarks) {
  Console console;
  console_start(console, -1);
  // The length is given because the text holds a zero byte, which would otherwise end it after
  // "a".
  write_at(console, 1, 1, std::string("a\0\x01\t\n\r\x1B[2J\x1F\x7F\x80\xFF z", 16));
  EXPECT_EQ(row_text(console, 1), "a??????[2J??\x80\xFF z");
  // The line feed and the carriage return take a cell each and do not move the cursor to another
  // row.
  EXPECT_EQ(console.row, 1);
  EXPECT_EQ(console.column, 17);
}

TEST(ConsoleSanitize, ControlBytesBecomeQuestionMarksAndOtherBytesStay) {
  std::array<char, 16> out{};
  // The bell becomes '?' here, while console_write counts it and shows nothing.
  EXPECT_EQ(sanitize_for_console(std::string_view("1\x1B[31m\a2\x7F\xDB", 10), out),
            "1?[31m?2?\xDB");
  EXPECT_EQ(sanitize_for_console(std::string_view("\0\n", 2), out), "??");
  EXPECT_EQ(sanitize_for_console("", out), "");
  std::array<char, 3> small{};
  // The output has room for three bytes, so the text is cut before the line feed.
  EXPECT_EQ(sanitize_for_console("abc\ndef", small), "abc");
}

TEST(ConsoleScreenText, RowsUpToTheLastNonBlankWithTrailingBlanksRemoved) {
  Console console;
  console_start(console, -1);
  // One byte per row beyond the columns is enough, because the default line end is "\n".
  std::array<char, kConsoleRows * (kConsoleColumns + 1)> text{};
  EXPECT_EQ(console_screen_text(console, text), "");

  write_at(console, 29, 1, "Presents!   ");
  write_at(console, 1, 3, "---");
  write_at(console, 5, 13, "Processing Caller #7");
  // Blanks alone do not make a row used, so the text must end with row 13.
  write_at(console, 1, 14, "   ");
  std::string expected = std::string(28, ' ') + "Presents!\n\n---\n";
  for (int row = 4; row <= 12; ++row) expected += "\n";
  expected += "    Processing Caller #7\n";
  EXPECT_EQ(console_screen_text(console, text), expected);

  // The fullest screen: a write into the last cell would scroll.
  std::string full;
  for (int row = 1; row <= kConsoleRows; ++row) {
    const std::string line(row < kConsoleRows ? 80 : 79, 'x');
    write_at(console, 1, row, line);
    full += line + "\n";
  }
  // Takes 24 x 81 + 80 = 2024 of the 2025 bytes.
  EXPECT_EQ(console_screen_text(console, text), full);
}

}  // namespace
}  // namespace korven::platform
