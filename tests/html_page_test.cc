// --html FILE as a sysop uses it: the web page is one more bulletin of the run, opened, refused
// and put in place with the others, on the host or on a DOS drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/options_test.h"
#include "tests/support/program_run.h"

namespace korven::testing {
namespace {

using namespace options_board;

TEST(HtmlPage, IsWrittenWithTheBulletinsOnTheHostOrADrive) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* page;    // the file written, "" for none
    const char* total;   // what its total line says
  } cases[] = {
      {"beside the bulletins", {"--html", "PAGE.HTM"}, "PAGE.HTM", kTwoCallers},
      {"the last day", {"--days=1", "--ht=sub/page.html"}, "sub/page.html",
       "1 Total Callers To Example Board"},
      {"NONE", {"--html", "NONE"}, "", kTwoCallers},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    write_plain_board(folder);
    const ProgramResult result = run_korven(folder.path(), c.arguments);
    EXPECT_EQ(result.exit_code, 0) << c.name;
    EXPECT_NE(folder.read("T.ANS").find(c.total), std::string::npos) << c.name;
    EXPECT_FALSE(folder.exists("NONE")) << c.name;
    if (*c.page == '\0') continue;
    const std::string page = folder.read(c.page);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\r\n<html lang=\"en\">", 0), 0U) << c.name;
    EXPECT_NE(page.find(c.total), std::string::npos) << c.name;
  }

  DosBoard board;
  std::filesystem::create_directories(board.folder.file("c/BBS/Web"));
  board.folder.write("KORVEN.CFG", board_settings("C:\\BBS\\CALLERS.LOG", "NONE", "NONE", "NONE"));
  const ProgramResult result =
      run_korven(board.folder.path(), {"--drive", "C:=c", "--html", "c:\\bbs\\web\\Times.Htm"});
  EXPECT_EQ(result.exit_code, 0);
  // A new file on a drive gets its DOS name, in capitals, as the board would create it.
  EXPECT_NE(board.folder.read("c/BBS/Web/TIMES.HTM").find(kTwoCallers), std::string::npos);
}

// The page may not be a file the run reads nor another bulletin; one that cannot be made fails
// the run, and the other bulletins stay as they were.
TEST(HtmlPage, IsRefusedAndFailsTheRunAsABulletin) {
  for (const char* page : {"CALLERS.LOG", "KORVEN.CFG", "KORVEN.COL", "T.ANS",
                           "missing/PAGE.HTM", "sub"}) {
    ScratchFolder folder;
    write_plain_board(folder);
    const std::map<std::string, std::string> before = contents_of(folder);
    const ProgramResult result = run_korven(folder.path(), {"--html", page});
    EXPECT_EQ(result.exit_code, 1) << page;
    EXPECT_EQ(result.output, failure_screen(page, "Output")) << page;
    EXPECT_EQ(contents_of(folder), before) << page;
  }
  expect_answers({{{"--html="}, 1, "",
                   hint("option '--html' needs a file, not an empty text")},
                  {{"--html"}, 1, "", hint("option '--html' requires an argument")},
                  {{"--h"}, 1, "", hint("option '--h' is ambiguous")}});
}

// Colours the page shows hard to read get a notice on the final screen, one line within 80
// columns; the run ends as it would. Without a page, or with readable colours, there is none.
TEST(HtmlPage, LowContrastIsNoticedOnTheFinalScreen) {
  const struct {
    const char* header;
    std::vector<std::string> arguments;
    bool notice;
  } cases[] = {
      {"\x1B[34mBlue on black", {"--html", "PAGE.HTM"}, true},
      {"\x1B[34mBlue on black", {}, false},
      {"\x1B[36mCyan on black", {"--html", "PAGE.HTM"}, false},
  };
  for (const auto& c : cases) {
    ScratchFolder folder;
    write_plain_board(folder);
    folder.write("KORVEN.COL", colour_file_with_header(c.header));
    const ProgramResult result = run_korven(folder.path(), c.arguments);
    EXPECT_EQ(result.exit_code, 0) << c.header;
    std::size_t lines = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = result.output.find('\n', start)) != std::string::npos;
         start = end + 1) {
      const std::string line = result.output.substr(start, end - start);
      if (line.find("contrast") == std::string::npos) continue;
      ++lines;
      EXPECT_LE(line.size(), 80U) << line;
    }
    EXPECT_EQ(lines, c.notice ? 1U : 0U) << c.header << "\n" << result.output;
    EXPECT_NE(folder.read("T.ANS").find(kTwoCallers), std::string::npos) << c.header;
  }
}

// The page tells the log's week, days and nodes; it is public: no caller's name, nor any word
// of one, is on it.
TEST(HtmlPage, TellsTheDetailsAndNamesNoCaller) {
  const std::vector<std::string> words = {"Zebulon", "Quixotic", "Xanthippe", "Vorwerk",
                                          "Brimblecombe", "Ymir", "Qoph"};
  const std::string log = dos(
      ">>> This callers log was started at 00:00:00 on 03/13/94\n"
      "CALLER #1\nZebulon Quixotic called at 14:05:00 on 03/14/94 using Node 1\n"
      "CALLER #2\nXanthippe Vorwerk called at 14:35:00 on 03/14/94 using Node 2\n"
      "CALLER #3\nBrimblecombe called at 23:59:00 on 03/13/94 using Node 300\n"
      "CALLER #4\n<Ymir> &Qoph called at 09:00:00 on 03/15/94\n");
  ScratchFolder folder;
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "NONE", "NONE"));
  folder.write("CALLERS.LOG", log);
  const ProgramResult result = run_korven(folder.path(), {"--html", "PAGE.HTM"});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const std::string page = folder.read("PAGE.HTM");
  EXPECT_NE(page.find("4 Total Callers To Example Board"), std::string::npos);
  EXPECT_NE(page.find("Busiest hour: 14:00-14:59, 2 callers."), std::string::npos);
  // 03/13/94 was a Sunday, 03/14/94 a Monday; the last record's line, without " using Node ",
  // has no hour nor date to place it by, and no node.
  for (const char* name : {"Monday 14:00-14:59: 2 callers", "Sunday 23:00-23:59: 1 caller",
                           "Monday 09:00-09:59: 0 callers", "03/13/94: 1 caller",
                           "03/14/94: 2 callers", "Node 1: 1 caller", "Node 2: 1 caller",
                           "Nodes 256-65535: 1 caller", "No node: 1 caller"}) {
    EXPECT_NE(page.find(std::string("aria-label=\"") + name + "\""), std::string::npos) << name;
  }
  EXPECT_EQ(page.find("03/15/94"), std::string::npos);
  EXPECT_NE(page.find("<p>Average: 1.5 callers a day, the 3 callers with a calendar date over the "
                      "2 days from 03/13/94 to 03/14/94 ("),
            std::string::npos);
  EXPECT_NE(page.find("<p>1 caller is in no weekday"), std::string::npos);
  for (const std::string& word : words) EXPECT_EQ(page.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace korven::testing
