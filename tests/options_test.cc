// The program's options as a sysop uses them: answers before any run, -C, and the paths of a DOS
// board's settings file read on the host (--drive, --dosbox).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run/command_line.h"
#include "tests/support/program_run.h"
#include "tests/support/screens.h"

extern char** environ;

namespace korven::testing {
namespace {

// Row 7 after an open failure.
std::string failure_screen(const std::string& path, const std::string& kind) {
  return testing::failure_screen("Opening", path, kind);
}

const std::string kProgressScreen = progress_screen("#1043");
const std::string kLongerProgressScreen = progress_screen("#1044");

std::string settings(const std::string& log, const std::string& ansi, const std::string& text,
                     const std::string& rip) {
  return dos("Example Board\n" + log + "\n" + ansi + "\n" + text + "\n" + rip + "\nN\n");
}

// Two callers counted (the sysop's local logon is not); no header line, so the title's dates
// are those of the first and the last record.
const std::string kLog = dos(
    "Any first line\n"
    "CALLER # 1041\n"
    "Jane Roe called at 14:05:33 on 03/14/94 using Node 1\n"
    "CALLER # 1042\n"
    "Sysop called at 23:40:10 on 03/14/94 using Node 1 LOCAL LOG ON\n"
    "CALLER #1043\n"
    "John Doe called at 08:59:59 on 03/15/94 using Node 2\n");

// The same board with one more caller, to tell two logs apart by their total.
const std::string kLongerLog =
    kLog + dos("CALLER #1044\nRon Poe called at 09:10:11 on 03/15/94 using Node 1\n");

constexpr const char* kTwoCallers = "2 Total Callers To Example Board";
constexpr const char* kThreeCallers = "3 Total Callers To Example Board";

// Standard output and standard error of one run of the binary, kept apart.
struct SeparateResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

SeparateResult run_apart(const std::string& folder, const std::vector<std::string>& arguments) {
  ScratchFolder streams;
  std::vector<char*> argv;
  std::string binary = KORVEN_BINARY;
  argv.push_back(binary.data());
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, streams.file("out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, streams.file("err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  SeparateResult result;
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = streams.read("out");
  result.err = streams.read("err");
  return result;
}

// Every file below folder with its contents, for checking that a run touched nothing.
std::map<std::string, std::string> contents_of(const ScratchFolder& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
    const std::string name = std::filesystem::relative(entry.path(), folder.path()).string();
    files[name] = entry.is_regular_file() ? read_file(entry.path().string()) : "(folder)";
  }
  return files;
}

// A board that a run without options would use: its settings, log and an old bulletin.
void write_plain_board(const ScratchFolder& folder) {
  folder.write("KORVEN.CFG", settings("CALLERS.LOG", "T.ANS", "NONE", "NONE"));
  folder.write("CALLERS.LOG", kLog);
  folder.write("T.ANS", "old");
  std::filesystem::create_directory(folder.file("sub"));
  folder.write("a-file", "");
}

std::string hint(const std::string& fault) {
  return "korven: " + fault + "; try 'korven --help' for more information\n";
}

TEST(Options, AnswersBeforeTheRunShowNoBannerAndTouchNoFile) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    std::string out;
    std::string err;
  };
  const std::string usage(run::kUsageText);
  const std::vector<Case> cases = {
      {{"--help"}, 0, usage, ""},
      {{"--he"}, 0, usage, ""},
      {{"--help", "--nonsense"}, 0, usage, ""},
      {{"--days", "7", "--help", "KORVEN.CFG"}, 0, usage, ""},
      {{"--version"}, 0, "korven 2.00\n", ""},
      {{"--v"}, 0, "korven 2.00\n", ""},
      {{"--nonsense"}, 1, "", hint("unrecognized option '--nonsense'")},
      {{"--d", "7"}, 1, "", hint("option '--d' is ambiguous")},
      {{"-x", "KORVEN.CFG"}, 1, "", hint("invalid option -- 'x'")},
      {{"--help=yes"}, 1, "", hint("option '--help' doesn't allow an argument")},
      {{"--days", "0"}, 1, "", hint("invalid number of days '0' for '--days' (1 to 3653)")},
      {{"--days=3654"}, 1, "", hint("invalid number of days '3654' for '--days' (1 to 3653)")},
      {{"--days"}, 1, "", hint("option '--days' requires an argument")},
      {{"--drive", "C=/srv"}, 1, "",
       hint("invalid drive 'C=/srv' for '--drive', expected X:=DIR")},
      {{"-C"}, 1, "", hint("option requires an argument -- 'C'")},
      {{"-C", "missing"}, 1, "",
       "korven: cannot change to directory 'missing': No such file or directory\n"},
      {{"-C", "sub", "-C", "sub"}, 1, "",
       "korven: cannot change to directory 'sub': No such file or directory\n"},
      {{"-C", "a-file"}, 1, "", "korven: cannot change to directory 'a-file': Not a directory\n"},
      {{"--dosbox", "missing.conf"}, 1, "",
       "korven: cannot read DOSBox configuration 'missing.conf': No such file or directory\n"},
      {{"--dosbox", "sub"}, 1, "",
       "korven: cannot read DOSBox configuration 'sub': not a readable file\n"},
      {{"-C", "sub", "--dosbox", "a-file"}, 1, "",
       "korven: cannot read DOSBox configuration 'a-file': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    write_plain_board(folder);
    const std::map<std::string, std::string> before = contents_of(folder);
    const SeparateResult result = run_apart(folder.path(), c.arguments);
    const std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << shown;
    EXPECT_EQ(result.out, c.out) << shown;
    EXPECT_EQ(result.err, c.err) << shown;
    EXPECT_EQ(contents_of(folder), before) << shown;
  }
}

TEST(Options, UnreadableDirectoryIsToldWithTheSystemsReason) {
  if (geteuid() == 0) GTEST_SKIP() << "root enters every folder";
  ScratchFolder folder;
  std::filesystem::create_directory(folder.file("locked"));
  chmod(folder.file("locked").c_str(), 0);
  const SeparateResult result = run_apart(folder.path(), {"-C", "locked"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "korven: cannot change to directory 'locked': Permission denied\n");
}

TEST(Options, DirectoryChangesComeFirstAndEachFromTheOneBefore) {
  struct Case {
    std::vector<std::string> arguments;  // "@" stands for the scratch folder's path
    std::string board;                   // where the run's files are
  };
  const std::vector<Case> cases = {
      {{"-C", "one"}, "one"},
      {{"-Cone"}, "one"},
      {{"--directory=one", "-C", "two"}, "one/two"},
      {{"-C", "one/two", "-C", ".."}, "one"},
      {{"--directory", "@/one/two"}, "one/two"},
      {{"-C", "one", "--", "../one/KORVEN.CFG"}, "one"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.file("one/two"));
    for (const char* board : {"one", "one/two"}) {
      folder.write(std::string(board) + "/KORVEN.CFG", settings("CALLERS.LOG", "T.ANS", "NONE",
                                                                "NONE"));
      folder.write(std::string(board) + "/CALLERS.LOG", kLog);
    }
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
      if (argument.starts_with("@")) argument = folder.path() + argument.substr(1);
    }
    const ProgramResult result = run_korven(folder.path(), arguments);
    const std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(result.exit_code, 0) << shown << result.output;
    EXPECT_EQ(result.output, kProgressScreen) << shown;
    for (const char* board : {"one", "one/two"}) {
      EXPECT_EQ(folder.exists(std::string(board) + "/T.ANS"), c.board == board) << shown;
    }
  }
}

TEST(Options, DaysThatCoverTheWholeLogChangeNoBulletin) {
  ScratchFolder plain;
  plain.write("KORVEN.CFG", settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP"));
  plain.write("CALLERS.LOG", kLog);
  ASSERT_EQ(run_korven(plain.path(), {}).exit_code, 0);
  for (const char* days : {"2", "7", "3653"}) {
    ScratchFolder folder;
    folder.write("KORVEN.CFG", settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP"));
    folder.write("CALLERS.LOG", kLog);
    const ProgramResult result = run_korven(folder.path(), {"--days", days});
    EXPECT_EQ(result.exit_code, 0) << days;
    EXPECT_EQ(result.output, kProgressScreen) << days;
    for (const char* name : {"T.ANS", "T.TXT", "T.RIP"}) {
      EXPECT_EQ(folder.read(name), plain.read(name)) << days << " " << name;
    }
  }
}

// The colour file of the examples with a header line of its own, to see which file was read.
std::string colour_file_with_header(const std::string& header) {
  std::string text = read_file(std::string(KORVEN_SOURCE_DIR) + "/examples/KORVEN.COL");
  const std::string marker = "; Header line (NONE for none)\r\nNONE";
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return "";
  return text.replace(at, marker.size(), "; Header line (NONE for none)\r\n" + header);
}

// A DOS board on the host: drive C: is the folder "c", holding BBS with the log and an old
// bulletin, a folder of two logs that differ only in the case of their names, and two old
// bulletins of that kind. The settings file stands in the scratch folder.
struct DosBoard {
  ScratchFolder folder;
  DosBoard() {
    std::filesystem::create_directories(folder.file("c/BBS/Bulletins"));
    std::filesystem::create_directories(folder.file("c/Twins"));
    folder.write("c/BBS/CALLERS.LOG", kLog);
    folder.write("c/BBS/Bulletins/TIMES.ANS", "old ansi");
    folder.write("c/Twins/CALLERS.LOG", kLog);
    folder.write("c/Twins/callers.log", kLongerLog);
    folder.write("c/Twins/TIMES.TXT", "old upper");
    folder.write("c/Twins/times.txt", "old lower");
  }
};

TEST(Options, SettingsPathsAreDosPathsOnTheGivenDrives) {
  struct Case {
    const char* name;
    std::string settings;
    std::vector<std::string> arguments;  // after "--drive C:=c"
    // Files expected afterwards with a text each holds ("" for any), beside those of DosBoard.
    std::map<std::string, std::string> written;
  };
  const std::vector<Case> cases = {
      {"names in another case",
       settings("c:\\bbs\\callers.log", "C:/Bbs/BULLETINS/times.ans", "NONE", "NONE"), {},
       {{"c/BBS/Bulletins/TIMES.ANS", kTwoCallers}}},
      {"a new bulletin keeps its name as written",
       settings("C:\\BBS\\CALLERS.LOG", "C:\\bbs\\bulletins\\New.Ans", "C:\\BBS\\Day.txt",
                "c:\\Bbs\\\\.\\NEW.RIP"),
       {},
       {{"c/BBS/Bulletins/New.Ans", kTwoCallers},
        {"c/BBS/Day.txt", kTwoCallers},
        {"c/BBS/NEW.RIP", "!|"}}},
      {"of two names differing in case the exact one",
       settings("C:\\TWINS\\callers.log", "NONE", "C:\\TWINS\\times.txt", "NONE"), {},
       {{"c/Twins/times.txt", kThreeCallers}}},
      {"of two names differing in case the first in byte order",
       settings("C:\\TWINS\\Callers.Log", "NONE", "C:\\TWINS\\Times.Txt", "NONE"), {},
       {{"c/Twins/TIMES.TXT", kTwoCallers}}},
      {"relative to the current folder",
       settings("C\\BBS\\CALLERS.LOG", "c/bbs/../BBS/BULLETINS/TIMES.ANS", "NONE", "NONE"), {},
       {{"c/BBS/Bulletins/TIMES.ANS", kTwoCallers}}},
      {"relative after -C",
       settings("Bbs\\Callers.Log", "BBS\\T.ANS", "NONE", "NONE"), {"-C", "c", "../KORVEN.CFG"},
       {{"c/BBS/T.ANS", kTwoCallers}}},
      {"\"..\" stops at the drive's folder",
       settings("C:\\..\\..\\BBS\\CALLERS.LOG", "C:\\..\\T.ANS", "NONE", "NONE"), {},
       {{"c/T.ANS", kTwoCallers}}},
      {"a later drive of the same letter wins",
       settings("D:\\CALLERS.LOG", "D:\\T.ANS", "NONE", "NONE"),
       {"--drive", "d:=c", "--drive", "D:=c/BBS"},
       {{"c/BBS/T.ANS", kTwoCallers}}},
  };
  for (const Case& c : cases) {
    DosBoard board;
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

TEST(Options, DosPathsThatCannotBeOpenedShowThePathAsWrittenAndChangeNothing) {
  struct Case {
    std::string settings;
    std::string screen;
  };
  const std::vector<Case> cases = {
      {settings("D:\\CALLERS.LOG", "C:\\T.ANS", "NONE", "NONE"),
       failure_screen("D:\\CALLERS.LOG", "Input")},
      {settings("\\BBS\\CALLERS.LOG", "C:\\T.ANS", "NONE", "NONE"),
       failure_screen("\\BBS\\CALLERS.LOG", "Input")},
      {settings("C:\\BBS\\MISSING.LOG", "C:\\T.ANS", "NONE", "NONE"),
       failure_screen("C:\\BBS\\MISSING.LOG", "Input")},
      {settings("CALLERS.LOG", "NONE", "NONE", "NONE"), failure_screen("CALLERS.LOG", "Input")},
      {settings("C:\\BBS\\CALLERS.LOG", "c:\\bbs\\bulletins\\times.ans", "d:\\T.TXT", "NONE"),
       failure_screen("d:\\T.TXT", "Output")},
      {settings("C:\\BBS\\CALLERS.LOG", "C:\\BBS\\BULLETINS\\TIMES.ANS", "NONE",
                "C:\\NO\\WHERE.RIP"),
       failure_screen("C:\\NO\\WHERE.RIP", "Output")},
      // The callers log under another spelling is still the callers log.
      {settings("C:\\BBS\\CALLERS.LOG", "c:/bbs/callers.log", "NONE", "NONE"),
       failure_screen("c:/bbs/callers.log", "Output")},
      {settings("C:\\BBS\\CALLERS.LOG", "c:\\bbs\\bulletins\\times.ans", "NONE",
                "C:\\BBS\\Bulletins\\Times.Ans"),
       failure_screen("C:\\BBS\\Bulletins\\Times.Ans", "Output")},
  };
  for (const Case& c : cases) {
    DosBoard board;
    board.folder.write("KORVEN.CFG", c.settings);
    const std::map<std::string, std::string> before = contents_of(board.folder);
    const ProgramResult result = run_korven(board.folder.path(), {"--drive=c:=c"});
    EXPECT_EQ(result.exit_code, 1) << c.settings;
    EXPECT_EQ(result.output, c.screen) << c.settings;
    EXPECT_EQ(contents_of(board.folder), before) << c.settings;
  }
  // The settings file itself is a host path, its name never matched in another case.
  DosBoard board;
  board.folder.write("KORVEN.CFG", settings("C:\\BBS\\CALLERS.LOG", "C:\\T.ANS", "NONE", "NONE"));
  const ProgramResult result = run_korven(board.folder.path(), {"--drive=c:=c", "korven.cfg"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, failure_screen("korven.cfg", "Input"));
}

TEST(Options, TheColourFileFoundInAnotherCaseIsNoBulletin) {
  for (const char* bulletin : {"Korven.Col", "./KORVEN.col"}) {
    DosBoard board;
    board.folder.write("korven.col", colour_file_with_header("Mine"));
    board.folder.write("KORVEN.CFG", settings("C:\\BBS\\CALLERS.LOG", "NONE", "NONE", bulletin));
    const std::map<std::string, std::string> before = contents_of(board.folder);
    const ProgramResult result = run_korven(board.folder.path(), {"--drive", "C:=c"});
    EXPECT_EQ(result.exit_code, 1) << bulletin;
    EXPECT_EQ(result.output, failure_screen(bulletin, "Output")) << bulletin;
    EXPECT_EQ(contents_of(board.folder), before) << bulletin;
  }
}

TEST(Options, ADeviceOnAMappedDriveIsWrittenDirectly) {
  DosBoard board;
  board.folder.write("KORVEN.CFG",
                     settings("C:\\BBS\\CALLERS.LOG", "N:\\NULL", "C:\\T.TXT", "NONE"));
  const ProgramResult result =
      run_korven(board.folder.path(), {"--drive", "C:=c", "--drive", "n:=/dev"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(board.folder.read("c/T.TXT").find(kTwoCallers), std::string::npos);
  EXPECT_FALSE(board.folder.exists("c/NULL"));
}

TEST(Options, TheColourFileIsFoundInAnyCaseOnlyWithDrives) {
  struct Case {
    const char* colour_name;
    std::vector<std::string> arguments;
    bool header_shown;
  };
  const std::vector<Case> cases = {
      {"KORVEN.COL", {}, true},
      {"korven.col", {}, false},  // without drives, as ever: only its own name
      {"korven.col", {"--drive", "C:=c"}, true},
      {"Korven.Col", {"--drive", "C:=c"}, true},
      {"KORVEN.COL", {"--drive", "C:=c"}, true},
  };
  for (const Case& c : cases) {
    DosBoard board;
    board.folder.write("KORVEN.CFG",
                       settings("c/BBS/CALLERS.LOG", "NONE", "c/BBS/T.TXT", "NONE"));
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

TEST(Options, DrivesFromADosboxConfiguration) {
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::string> arguments;  // after --dosbox dosbox.conf
    const char* drive_c;                 // the folder the bulletin is found in; null: a failure
  };
  const std::vector<Case> cases = {
      {"a plain mount", "[autoexec]\nmount c c\n", {}, "c"},
      {"a quoted folder with a blank, options and CR LF",
       dos("[sdl]\nfullscreen=false\n[autoexec]\n@MOUNT C: \"my board\" -t dir\nc:\n"), {},
       "my board"},
      {"comments are no mounts",
       "[autoexec]\n# mount c \"my board\"\nREM mount c \"my board\"\n:label\nmount c c\n", {},
       "c"},
      {"a mount of another section does not count",
       "[dosbox]\nmount c c\n[autoexec]\nmount d c\n", {}, nullptr},
      {"unmounted again", "[autoexec]\nmount c c\nmount -u c\n", {}, nullptr},
      {"a folder relative to the current one", "[autoexec]\nmount c ../c\n",
       {"-C", "my board", "../KORVEN.CFG"}, "c"},
      {"--drive has the last word", "[autoexec]\nmount c nowhere\n", {"--drive", "C:=c"}, "c"},
      {"no mount at all: the paths stay DOS paths", "[autoexec]\n", {}, nullptr},
  };
  for (const Case& c : cases) {
    DosBoard board;
    std::filesystem::copy(board.folder.file("c"), board.folder.file("my board"),
                          std::filesystem::copy_options::recursive);
    board.folder.write("KORVEN.CFG",
                       settings("C:\\BBS\\CALLERS.LOG", "C:\\BBS\\TIMES.ANS", "NONE", "NONE"));
    board.folder.write("dosbox.conf", c.config);
    std::vector<std::string> arguments = {"--dosbox", board.folder.file("dosbox.conf")};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::map<std::string, std::string> expected = contents_of(board.folder);
    const ProgramResult result = run_korven(board.folder.path(), arguments);
    if (c.drive_c != nullptr) {
      EXPECT_EQ(result.exit_code, 0) << c.name << "\n" << result.output;
      const std::string bulletin = std::string(c.drive_c) + "/BBS/TIMES.ANS";
      EXPECT_NE(board.folder.read(bulletin).find(kTwoCallers), std::string::npos) << c.name;
      expected[bulletin] = board.folder.read(bulletin);
    } else {
      EXPECT_EQ(result.exit_code, 1) << c.name;
      EXPECT_EQ(result.output, failure_screen("C:\\BBS\\CALLERS.LOG", "Input")) << c.name;
    }
    EXPECT_EQ(contents_of(board.folder), expected) << c.name;
  }
}

}  // namespace
}  // namespace korven::testing
