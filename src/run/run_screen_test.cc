#include "run/run_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commit/file_system.h"
#include "dos/dos_file_system.h"
#include "platform/system_conventions.h"
#include "run/progress_screen.h"
#include "tests/support/console_cells.h"
#include "tests/support/program_run.h"
#include "tests/support/screens.h"

namespace korven::run {
namespace {

// Rows first to last of the console, their trailing blanks dropped.
std::vector<std::string> rows_of(const platform::Console& console, int first, int last) {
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
    EXPECT_EQ(next, 3 + static_cast<int>(c.rows.size()) - 1) << c.what;
    EXPECT_EQ(rows_of(console, 3, 2 + static_cast<int>(c.rows.size())), c.rows) << c.what;
  }
}

TEST(ShowMessage, CentresEachRowAndShowsControlBytesAsQuestionMarks) {
  platform::Console console;
  ScreenLayout layout;
  const std::string path = std::string(60, 'p') + "\x1B[2J" + std::string(10, 'q');
  EXPECT_EQ(show_failure(console, layout, Failure::kWriting, path, FileKind::kOutput), 10);
  EXPECT_EQ(rows_of(console, 7, 10),
            (std::vector<std::string>{std::string(33, ' ') + "Error Writing",
                                      std::string(2, ' ') + std::string(60, 'p') + "?[2J" +
                                          std::string(10, 'q'),
                                      std::string(23, ' ') + "file for Output ...... Aborting!",
                                      ""}));
  EXPECT_EQ(console.pending_bells, 2);
}

// The run's bulletins for the waiting line's other lines.
struct Outputs {
  std::array<OutputFile, 3> files{};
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
    ScreenLayout layout;
    WaitingLine waiting(console, layout, outputs.shown);
    waiting.written_in_place(0);
    waiting.written_in_place(1);
    waiting.show_written_in_place();
    EXPECT_EQ(rows_of(console, 8, 11),
              (std::vector<std::string>{"Written in place:",
                                        ansi.substr(0, 38) + "..." + ansi.substr(43) + ",",
                                        text, ""}));
  }
  {
    platform::Console console;
    ScreenLayout layout;
    WaitingLine waiting(console, layout, outputs.shown);
    const std::string backup = "C:\\BBS\\" + std::string(50, 'A') + ".korven-1234";
    waiting.not_put_back(0, backup.c_str());
    waiting.not_put_back(2, "");
    waiting.show_not_put_back();
    EXPECT_EQ(rows_of(console, 8, 13),
              (std::vector<std::string>{"Not put back:", ansi.substr(0, 38) + "..." +
                                                             ansi.substr(42),
                                        "(old file kept as", backup + ")", "Not put back: T.RIP",
                                        ""}));
  }
}

// The final screen's blocks in the order a run draws them, each below the one above it that
// runs long, and what row 23 cannot hold counted on row 24: as the plain final screen shows it.
TEST(ScreenLayout, ABlockThatRunsLongMovesTheBlocksBelowItDown) {
  using testing::centred;
  Outputs outputs;
  const std::string ansi = "C:\\BBS\\" + std::string(70, 'A') + ".ANS";  // 81 characters
  outputs.files[0].path = ansi.c_str();
  outputs.files[1].path = "T.TXT";
  outputs.files[2].path = "T.RIP";
  const std::string backup_txt = "C:\\BBS\\" + std::string(50, 'B') + ".korven-1234";
  const std::string backup_rip = "C:\\BBS\\" + std::string(50, 'R') + ".korven-5678";
  const std::string ansi_with_comma = ansi.substr(0, 38) + "..." + ansi.substr(43) + ",";
  const std::string ansi_alone = ansi.substr(0, 38) + "..." + ansi.substr(42);
  const std::string recovered = centred("Recovered the bulletins of an interrupted run");
  const std::string progress = "    Processing Caller #1043";
  const std::string notice =
      "    Notice: the web page's colours have too little contrast to read well";
  const std::string lacked_cfg =
      centred("KORVEN.CFG line 1 has a character code page 437 lacks, written as ?");
  const std::string lacked_col =
      centred("KORVEN.COL line 3 has a character code page 437 lacks, written as ?");
  const std::vector<std::string> waiting = {centred("Waiting for"), centred(ansi_with_comma),
                                            centred("which another program has open")};

  // What comes before the commit: the settings' ? line, the recovery, the scan, the colours.
  const auto before_commit = [&](platform::Console& console, ScreenLayout& layout) {
    show_banner(console);
    show_lacked_line(console, layout, 0, "KORVEN.CFG", 1);
    show_recovered(console, layout);
    ConsoleProgress scan(console,
                         place_block(console, layout, block::kProgress, kProgressRow, 1, 1));
    scan.begin();
    scan.show("#1043", 5);
    show_lacked_line(console, layout, 1, "KORVEN.COL", 3);
    show_contrast_notice(console, layout);
  };
  struct Case {
    const char* what;
    std::function<void(platform::Console&, ScreenLayout&)> draw;
    std::vector<std::string> rows;  // 5 to 25
  };
  const std::vector<Case> cases = {
      {"nothing runs long: every block on its own row",
       [&](platform::Console& console, ScreenLayout& layout) {
         before_commit(console, layout);
         show_failure(console, layout, Failure::kWriting, "T.TXT", FileKind::kOutput);
       },
       {"", "", centred("Error Writing T.TXT file for Output ...... Aborting!"), "", "", "",
        recovered, "", progress, "", notice, "", "", "", "", "", lacked_cfg, lacked_col, "", "",
        ""}},
      {"a wait in vain, its error line and two not put back: the rest moves down, the notice "
       "and the ? lines do not fit",
       [&](platform::Console& console, ScreenLayout& layout) {
         before_commit(console, layout);
         WaitingLine line(console, layout, outputs.shown);
         line.waiting_for(0);
         line.not_put_back(1, backup_txt.c_str());
         line.not_put_back(2, backup_rip.c_str());
         line.keep_above_error();
         show_failure(console, layout, Failure::kWriting, ansi, FileKind::kOutput);
         line.show_not_put_back();
       },
       {waiting[0], waiting[1], waiting[2], centred("Error Writing"), centred(ansi_alone),
        centred("file for Output ...... Aborting!"), "Not put back:", "T.TXT",
        "(old file kept as", backup_txt + ")", "Not put back:", "T.RIP", "(old file kept as",
        backup_rip + ")", "", recovered, "", progress, "",
        "3 more lines do not fit on the screen", ""}},
      {"a wait that ended well and three written in place",
       [&](platform::Console& console, ScreenLayout& layout) {
         before_commit(console, layout);
         WaitingLine line(console, layout, outputs.shown);
         line.waiting_for(0);
         for (std::size_t index = 0; index < 3; ++index) line.written_in_place(index);
         line.show_written_in_place();
       },
       {"", "", waiting[0], waiting[1], waiting[2], "Written in place:", ansi_with_comma,
        "T.TXT,", "T.RIP", "", recovered, "", progress, "", notice, "", lacked_cfg, lacked_col,
        "", "", ""}},
  };
  for (const Case& c : cases) {
    platform::Console console;
    ScreenLayout layout;
    c.draw(console, layout);
    std::vector<std::string> rows;
    for (int row = 5; row <= 25; ++row) rows.push_back(testing::row_text(console, row));
    EXPECT_EQ(rows, c.rows) << c.what;
  }
}

// A run that recovered a killed one and then cannot open a DOS path: the error line and the
// host path tried, both long, reach row 12, and the recovery's line goes below them.
TEST(ScreenLayout, TheRecoveryLineGoesBelowALongErrorAndHostPath) {
  using testing::centred;
  testing::ScratchFolder folder;
  const std::size_t room = folder.path().size() + 1 + 12;  // "/" and "/MISSING.LOG"
  const std::string drive(room < 69 ? 70 - room : 1, 'h');
  std::filesystem::create_directories(folder.file(drive));
  std::string host = folder.file(drive) + "/MISSING.LOG";
  if (platform::this_system() == platform::SystemKind::kWindows) {
    std::replace(host.begin(), host.end(), '/', '\\');
  }
  ASSERT_GT(host.size(), 63u);  // with "Host path tried: " more than a row
  ASSERT_LE(host.size(), 80u);
  dos::DriveTable drives;
  ASSERT_TRUE(dos::map_drive(drives, 'C', folder.file(drive)));
  static commit::DiskFileSystem disk;  // its recovery space is too large for a stack
  dos::DosFileSystem dos(disk, drives);
  std::array<char, 256> buffer{};
  platform::InputStream in;
  ASSERT_FALSE(dos.open_input(in, "C:\\MISSING.LOG", buffer));

  platform::Console console;
  ScreenLayout layout;
  show_banner(console);
  show_recovered(console, layout);
  const std::string path = "C:\\" + std::string(74, 'L') + ".LOG";  // 81 characters
  show_failure(console, layout, Failure::kOpening, path, FileKind::kInput);
  show_host_path(console, layout, "C:\\MISSING.LOG", dos);
  std::vector<std::string> rows;
  for (int row = 7; row <= 15; ++row) rows.push_back(testing::row_text(console, row));
  EXPECT_EQ(rows, (std::vector<std::string>{
                      centred("Error Opening"),
                      centred(path.substr(0, 38) + "..." + path.substr(42)),
                      centred("file for Input ...... Aborting!"), "", "Host path tried:", host,
                      "", centred("Recovered the bulletins of an interrupted run"), ""}));
}

}  // namespace
}  // namespace korven::run
