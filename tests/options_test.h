// The boards of options_test.cc and options_posix_test.cc: a board a run without options uses,
// a DOS board on the host, and the checks of DOS paths that both run with their own cases.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/system_conventions.h"
#include "tests/support/board.h"
#include "tests/support/program_run.h"
#include "tests/support/screens.h"

namespace korven::testing::options_board {

// Row 7 after an open failure.
inline std::string failure_screen(const std::string& path, const std::string& kind) {
  return testing::failure_screen("Opening", path, kind);
}

// The failure screen of a DOS path: the line below it names the host path tried, or why none,
// given with '/' and shown with the system's separator.
inline std::string failure_screen(const std::string& path, const std::string& kind,
                                  const std::string& host_line) {
  std::string shown = host_line;
  if (platform::this_system() == platform::SystemKind::kWindows) {
    std::replace(shown.begin(), shown.end(), '/', '\\');
  }
  return failure_screen(path, kind) + "\n" + shown + "\n";
}

inline const std::string kProgressScreen = progress_screen("#1043");
inline const std::string kLongerProgressScreen = progress_screen("#1044");

// Two callers counted (the sysop's local logon is not); no header line, so the title's dates
// are those of the first and the last record.
inline const std::string kLog = dos("Any first line\n") + kExampleRecords;

// The same board with one more caller, to tell two logs apart by their total.
inline const std::string kLongerLog =
    kLog + dos("CALLER #1044\nRon Poe called at 09:10:11 on 03/15/94 using Node 1\n");

inline constexpr const char* kTwoCallers = "2 Total Callers To Example Board";
inline constexpr const char* kThreeCallers = "3 Total Callers To Example Board";

// Every file below folder (its path with "/" between the names) with its contents, for checking
// that a run touched nothing.
inline std::map<std::string, std::string> contents_of(const ScratchFolder& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
    const std::string name =
        std::filesystem::relative(entry.path(), folder.path()).generic_string();
    files[name] = entry.is_regular_file() ? read_file(entry.path().string()) : "(folder)";
  }
  return files;
}

// The colour file of the examples with a header line of its own, to see which file was read.
inline std::string colour_file_with_header(const std::string& header) {
  std::string text = read_file(std::string(KORVEN_SOURCE_DIR) + "/examples/KORVEN.COL");
  const std::string marker = "; Header line (NONE for none)\r\nNONE";
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return "";
  return text.replace(at, marker.size(), "; Header line (NONE for none)\r\n" + header);
}

// A board that a run without options would use: its settings, log and an old bulletin, a
// folder "sub" and a file "a-file".
inline void write_plain_board(const ScratchFolder& folder) {
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "NONE", "NONE"));
  folder.write("CALLERS.LOG", kLog);
  folder.write("T.ANS", "old");
  std::filesystem::create_directory(folder.file("sub"));
  folder.write("a-file", "");
}

inline std::string hint(const std::string& fault) {
  return "korven: " + fault + "; try 'korven --help' for more information\n";
}

struct AnswerCase {
  std::vector<std::string> arguments;
  int exit_code;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs each case on a plain board: the answer is on the streams expected, with no banner, and
// no file changes.
inline void expect_answers(const std::vector<AnswerCase>& cases) {
  for (const AnswerCase& c : cases) {
    ScratchFolder folder;
    write_plain_board(folder);
    const std::map<std::string, std::string> before = contents_of(folder);
    const ProgramResult result = run_korven(folder.path(), c.arguments, Streams::apart);
    const std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << shown;
    EXPECT_EQ(result.output, c.out) << shown;
    EXPECT_EQ(result.error, c.err) << shown;
    EXPECT_EQ(contents_of(folder), before) << shown;
  }
}

// A DOS board on the host: drive C: is the folder "c", holding BBS with the log and an old
// bulletin. With case twins (only where names that differ in case alone are two files) also a
// folder of two logs that differ only in the case of their names, and two old bulletins of that
// kind. The settings file stands in the scratch folder.
struct DosBoard {
  ScratchFolder folder;
  explicit DosBoard(bool with_case_twins = false) {
    std::filesystem::create_directories(folder.file("c/BBS/Bullets"));
    folder.write("c/BBS/CALLERS.LOG", kLog);
    folder.write("c/BBS/Bullets/TIMES.ANS", "old ansi");
    if (!with_case_twins) return;
    std::filesystem::create_directories(folder.file("c/Twins"));
    folder.write("c/Twins/CALLERS.LOG", kLog);
    folder.write("c/Twins/callers.log", kLongerLog);
    folder.write("c/Twins/TIMES.TXT", "old upper");
    folder.write("c/Twins/times.txt", "old lower");
  }
};

struct SettingsPathCase {
  const char* name;
  std::string settings;
  std::vector<std::string> arguments;  // after "--drive C:=c"
  // Files expected afterwards with a text each holds ("" for any), beside those of DosBoard.
  std::map<std::string, std::string> written;
};

// Runs each case on a DosBoard (with case twins or not): the bulletins of c.written are written
// and no other file changes.
inline void expect_settings_paths(const std::vector<SettingsPathCase>& cases,
                                  bool with_case_twins) {
  for (const SettingsPathCase& c : cases) {
    DosBoard board(with_case_twins);
    board.folder.write("KORVEN.CFG", c.settings);
    std::map<std::string, std::string> expected = contents_of(board.folder);
    std::vector<std::string> arguments = {"--drive", "C:=c"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    if (c.arguments.empty() || c.arguments.back() != "../KORVEN.CFG") {
      arguments.push_back("KORVEN.CFG");
    }
    const ProgramResult result = run_korven(board.folder.path(), arguments);
    EXPECT_EQ(result.exit_code, 0) << c.name << "\n" << result.output;
    const bool longer_log = c.written.begin()->second == kThreeCallers;
    EXPECT_EQ(result.output, longer_log ? kLongerProgressScreen : kProgressScreen) << c.name;
    std::map<std::string, std::string> found = contents_of(board.folder);
    for (const auto& [name, text] : c.written) {
      EXPECT_NE(found[name].find(text), std::string::npos) << c.name << ": " << name;
      expected[name] = found[name];
    }
    EXPECT_EQ(found, expected) << c.name;
  }
}

struct ColourNameCase {
  const char* colour_name;
  std::vector<std::string> arguments;
  bool header_shown;
};

// Runs each case on a DosBoard whose colour file is named c.colour_name: its header is in the
// bulletin when the file was found.
inline void expect_colour_file_found(const std::vector<ColourNameCase>& cases) {
  for (const ColourNameCase& c : cases) {
    DosBoard board;
    board.folder.write("KORVEN.CFG",
                       board_settings("c/BBS/CALLERS.LOG", "NONE", "c/BBS/T.TXT", "NONE"));
    board.folder.write(c.colour_name, colour_file_with_header("Times of the board"));
    const ProgramResult result = run_korven(board.folder.path(), c.arguments);
    const std::string shown = std::string(c.colour_name) + " " +
                              ::testing::PrintToString(c.arguments);
    ASSERT_EQ(result.exit_code, 0) << shown << result.output;
    const std::string bulletin = board.folder.read("c/BBS/T.TXT");
    EXPECT_NE(bulletin.find(kTwoCallers), std::string::npos) << shown;
    EXPECT_EQ(bulletin.find("Times of the board") != std::string::npos, c.header_shown) << shown;
  }
}

}  // namespace korven::testing::options_board
