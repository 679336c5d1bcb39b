/*
 * Shows messages on a console and compares the rows they leave there, not the calls that wrote
 * them. The breaking cases are placed left so that the expected rows need no leading blanks; the
 * failure message checks centring. Expected lists end with an empty row, which catches a message
 * that runs on too far. The WaitingLine test reports outcomes first and then asks for their lines.
 */
#include "run/run_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/console_cells.h"

namespace korven::run {
namespace {

// Rows first to last of the console, their trailing blanks dropped.
std::vector<std::string> rows_of(const platform::Console& console, int first, int last) {
  // Both ends are included: 3 to 5 gives three entries, with an empty string for a blank row.
  std::vector<std::string> rows;
  for (int row = first; row <= last; ++row) rows.push_back(testing::row_text(console, row));
  return rows;
}

TEST(ShowMessage, BreaksOnlyWhatPassesEightyColumnsAndKeepsEveryWord) {
  struct Case {
    const char* what;
    std::string before, path, after;
    std::vector<std::string> rows;  // from row 3, placed from column 1
  };
  const std::string p79(79, 'p');
  const std::string p80(80, 'p');
  // The X falls in the part left out, and the two letters show how the 77 kept characters are
  // split: 38 in front, 39 at the end.
  const std::string q81 = std::string(40, 'a') + "X" + std::string(40, 'b');
  const std::vector<Case> cases = {
      {"80 columns are one row", "Before ", std::string(67, 'p'), " after",
       {"Before " + std::string(67, 'p') + " after", ""}},
      {"81 break at the blanks", "Before ", std::string(68, 'p'), " after",
       {"Before", std::string(68, 'p'), "after", ""}},
      {"punctuation stays with the path", "Waiting for ", p79, ", which another program has open",
       {"Waiting for", p79 + ",", "which another program has open", ""}},
      {"a path of 80 alone", "Host path tried: ", p80, "", {"Host path tried:", p80, ""}},
      {"a path of 80 and its comma: shortened to 79", "Waiting for ", p80, ", which",
       {"Waiting for", std::string(38, 'p') + "..." + std::string(38, 'p') + ",", "which", ""}},
      {"81: its first 38 and last 39", "Host path tried: ", q81, "",
       {"Host path tried:", std::string(38, 'a') + "..." + std::string(39, 'b'), ""}},
  };
  for (const Case& c : cases) {
    platform::Console console;
    const std::array<MessagePiece, 3> pieces{
        {{c.before}, {c.path, PieceKind::kPath}, {c.after}}};
    const int next = show_message(console, 3, Placement::kLeft, pieces);
    // The expected rows include the blank one below the message, hence the - 1: one row of text
    // and one blank give 3 + 2 - 1 = 4.
    EXPECT_EQ(next, 3 + static_cast<int>(c.rows.size()) - 1) << c.what;
    EXPECT_EQ(rows_of(console, 3, 2 + static_cast<int>(c.rows.size())), c.rows) << c.what;
  }
}

TEST(ShowMessage, CentresEachRowAndShowsControlBytesAsQuestionMarks) {
  platform::Console console;
  // These are 74 characters, and the escape byte still takes one column as "?", so the row starts
  // at 40 - 37 = 3. The whole message has 121, so it breaks into rows 7 to 9 and 10 is returned.
  const std::string path = std::string(60, 'p') + "\x1B[2J" + std::string(10, 'q');
  EXPECT_EQ(show_failure(console, Failure::kWriting, path, FileKind::kOutput), 10);
  EXPECT_EQ(rows_of(console, 7, 10),
            (std::vector<std::string>{std::string(33, ' ') + "Error Writing",
                                      std::string(2, ' ') + std::string(60, 'p') + "?[2J" +
                                          std::string(10, 'q'),
                                      std::string(23, ' ') + "file for Output ...... Aborting!",
                                      ""}));
  // show_failure sends one bell before the message and one after it.
  EXPECT_EQ(console.pending_bells, 2);
}

// The run's bulletins for the waiting line's other lines.
struct Outputs {
  std::array<OutputFile, 3> files{};
  // The pointers refer to this object's own files, so a copy would still point into the first one.
  std::array<const OutputFile*, 3> shown{&files[0], &files[1], &files[2]};
};

TEST(WaitingLine, LinesOfLongBulletinPathsFitAndFollowEachOther) {
  Outputs outputs;
  const std::string ansi = "C:\\BBS\\" + std::string(70, 'A') + ".ANS";  // 81 characters
  const std::string text = "C:\\BBS\\TIMES.TXT";
  outputs.files[0].path = ansi.c_str();
  outputs.files[1].path = text.c_str();
  outputs.files[2].path = "T.RIP";
  {
    platform::Console console;
    WaitingLine waiting(console, outputs.shown);
    waiting.written_in_place(0);
    waiting.written_in_place(1);
    waiting.show_written_in_place();
    // The comma leaves 79 columns, so 76 characters are kept and the tail starts at 81 - 38 = 43.
    // No wait was reported, so the list starts on row 8.
    EXPECT_EQ(rows_of(console, 8, 11),
              (std::vector<std::string>{"Written in place:",
                                        ansi.substr(0, 38) + "..." + ansi.substr(43) + ",",
                                        text, ""}));
  }
  {
    platform::Console console;
    WaitingLine waiting(console, outputs.shown);
    const std::string backup = "C:\\BBS\\" + std::string(50, 'A') + ".korven-1234";
    waiting.not_put_back(0, backup.c_str());
    // With an empty backup the message ends after the path and fits on one row.
    waiting.not_put_back(2, "");
    waiting.show_not_put_back(8);
    // Nothing is attached to the long path here, so 77 characters are kept and the tail of 39
    // starts at 42. The closing bracket stays with the backup's name.
    EXPECT_EQ(rows_of(console, 8, 13),
              (std::vector<std::string>{"Not put back:", ansi.substr(0, 38) + "..." +
                                                             ansi.substr(42),
                                        "(old file kept as", backup + ")", "Not put back: T.RIP",
                                        ""}));
  }
}

}  // namespace
}  // namespace korven::run
