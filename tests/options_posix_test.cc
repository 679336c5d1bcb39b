// The program's options on a POSIX system: a folder -C may not enter, names that differ only in
// case (two files here, one on Windows), and a drive mapped onto /dev.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/options_test.h"
#include "tests/support/program_run.h"
#include "tests/support/program_run_posix.h"

namespace korven::testing {
namespace {

using options_board::ColourNameCase;
using options_board::DosBoard;
using options_board::expect_answers;
using options_board::expect_colour_file_found;
using options_board::expect_settings_paths;
using options_board::failure_screen;
using options_board::kThreeCallers;
using options_board::kTwoCallers;
using options_board::SettingsPathCase;

TEST(Options, AFolderAsTheDosboxConfigurationIsNotAReadableFile) {
  // Windows refuses to open a folder as a file, and its reason is "Permission denied".
  expect_answers({{{"--dosbox", "sub"}, 1, "",
                   "korven: cannot read DOSBox configuration 'sub': not a regular file\n"}});
}

TEST(Options, DosboxConfigurationsRefusedAtOnce) {
  // A FIFO without a writer or /dev/zero would keep the run waiting before the banner.
  ScratchFolder folder;
  // An assertion, since without the FIFO the run would report a missing file and not one of the
  // wrong kind. Mode 0600 lets the owner read it, so permissions cannot be the reason for the
  // refusal.
  ASSERT_EQ(mkfifo(folder.file("fifo.conf").c_str(), 0600), 0);
  folder.write("big.conf", "");
  // 16 * 1024 * 1024 + 1 is 16777217 bytes, the smallest size over the limit of 16 MiB.
  // resize_file needs a file that is there, hence the empty write before it.
  std::filesystem::resize_file(folder.file("big.conf"), 16 * 1024 * 1024 + 1);
  folder.write("overlay.conf", "[autoexec]\nmount c .\nmount c sub -t overlay\n");
  // The third line is there for its length alone: its 4070 characters come on top of the mount
  // before it, and the error has to name the line at which [autoexec] grows too large.
  folder.write("full.conf", "[autoexec]\nmount c .\n" + std::string(4070, 'r') + "\n");
  struct Case {
    const char* file;
    std::string error;
  };
  const std::string cannot = "korven: cannot use DOSBox configuration '";
  for (const Case& c : {
           Case{"fifo.conf", "korven: cannot read DOSBox configuration 'fifo.conf': not a "
                             "regular file\n"},
           Case{"/dev/zero", "korven: cannot read DOSBox configuration '/dev/zero': not a "
                             "regular file\n"},
           Case{"big.conf", "korven: cannot read DOSBox configuration 'big.conf': larger than "
                            "16 MiB\n"},
           Case{"overlay.conf", cannot + "overlay.conf', line 3: mount -t overlay is not known "
                                         "to DOSBox 0.74\n"},
           Case{"full.conf", cannot + "full.conf', line 3: [autoexec] is larger than DOSBox "
                                      "takes (Autoexec.bat file overflow)\n"},
       }) {
    const ProgramResult result = run_korven(folder.path(), {"--dosbox", c.file}, Streams::apart);
    EXPECT_EQ(result.exit_code, 1) << c.file;
    // With the streams apart, an empty output shows that no banner was printed before the refusal.
    EXPECT_EQ(result.output, "") << c.file;
    EXPECT_EQ(result.error, c.error) << c.file;
  }
}

TEST(Options, UnreadableDirectoryIsToldWithTheSystemsReason) {
  // Root enters every folder: as root korven runs as nobody, who may not.
  const std::optional<User> user =
      geteuid() == 0 ? std::optional<User>(kUserNobody) : std::nullopt;
  ScratchFolder folder;
  namespace fs = std::filesystem;
  // The scratch folder itself becomes 0755, so that the user nobody can pass through it; otherwise
  // the run could fail on the way to 'locked' and not at it.
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
  fs::create_directory(folder.file("locked"));
  // With no permission bits at all, an ordinary user is refused even as the owner, so the same
  // error is expected whether or not the tests run as root.
  fs::permissions(folder.file("locked"), fs::perms::none);
  const ProgramResult result = run_korven_as(user, folder.path(), {"-C", "locked"}, Streams::apart);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.error, "korven: cannot change to directory 'locked': Permission denied\n");
}

TEST(Options, SettingsPathsOfNamesThatDifferOnlyInCase) {
  // As in DOSBox, the first of the twins the host lists has the DOS name, the other the alias.
  const auto listed_first = [](const std::string& folder, const std::string& a,
                               const std::string& b) {
    // A directory listing has no promised order, so the test asks the host which twin comes first
    // instead of assuming one.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name == a || name == b) return name;
    }
    return std::string();
  };
  const DosBoard listing(true);
  const std::string twins = listing.folder.file("c/Twins");
  const std::string log = listed_first(twins, "CALLERS.LOG", "callers.log");
  const std::string text = listed_first(twins, "TIMES.TXT", "times.txt");
  const std::string other_text = text == "TIMES.TXT" ? "times.txt" : "TIMES.TXT";
  // callers.log holds three callers and CALLERS.LOG two. If callers.log is listed first,
  // C:\TWINS\callers.log counts three and CALLER~1.LOG two; if not, the two counts change places.
  const std::string& counted = log == "callers.log" ? kThreeCallers : kTwoCallers;
  const std::string& other_counted = log == "callers.log" ? kTwoCallers : kThreeCallers;
  // Times.Txt is spelled like neither twin, so it can reach the right file by its DOS name alone;
  // TIMES~1.TXT has to reach the other one.
  const std::vector<SettingsPathCase> cases = {
      {"the first listed has the DOS name",
       board_settings("C:\\TWINS\\callers.log", "NONE", "C:\\TWINS\\Times.Txt", "NONE"), {},
       {{"c/Twins/" + text, counted}}},
      {"the second listed has the alias",
       board_settings("C:\\TWINS\\CALLER~1.LOG", "NONE", "C:\\TWINS\\TIMES~1.TXT", "NONE"), {},
       {{"c/Twins/" + other_text, other_counted}}},
  };
  expect_settings_paths(cases, true);
}

TEST(Options, TheSettingsFileIsAHostPathNeverMatchedInAnotherCase) {
  DosBoard board;
  board.folder.write("KORVEN.CFG", board_settings("C:\\BBS\\CALLERS.LOG", "C:\\T.ANS", "NONE", "NONE"));
  // The drive mapping lets DOS paths match in any case, but the settings file is there as
  // KORVEN.CFG and the argument korven.cfg has to count as a missing file.
  const ProgramResult result = run_korven(board.folder.path(), {"--drive=c:=c", "korven.cfg"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, failure_screen("korven.cfg", "Input"));
}

TEST(Options, WithoutDrivesTheColourFileIsFoundOnlyByItsOwnName) {
  expect_colour_file_found({{"korven.col", {}, false}});
}

TEST(Options, ADeviceOnAMappedDriveIsWrittenDirectly) {
  DosBoard board;
  // NULL is an ordinary DOS name, unlike the device NUL, so it is looked up on drive N: and found
  // in another case as /dev/null.
  board.folder.write("KORVEN.CFG",
                     board_settings("C:\\BBS\\CALLERS.LOG", "N:\\NULL", "C:\\T.TXT", "NONE"));
  const ProgramResult result =
      run_korven(board.folder.path(), {"--drive", "C:=c", "--drive", "n:=/dev"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(board.folder.read("c/T.TXT").find(kTwoCallers), std::string::npos);
  EXPECT_FALSE(board.folder.exists("c/NULL"));
}

}  // namespace
}  // namespace korven::testing
