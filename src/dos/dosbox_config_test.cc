/*
 * Feeds short configuration texts to read_dosbox_line and checks what they leave in the DriveTable
 * and the DosboxReading. Whole texts go through read_dosbox_config, which cuts them into lines;
 * where one line's note or its dropped bytes matter, the line is passed directly. State builds up
 * from line to line, so a section header must come before the lines it governs. Without a
 * folder_check, folders are taken as given, so only the CD test on a scratch folder needs real
 * ones.
 */
#include "dos/dosbox_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace korven::dos {
namespace {

// A whole configuration text, line by line as the run reads a file.
DosboxReading read_dosbox_config(std::string_view text, DriveTable& drives,
                                 const DosboxReading& start = {}) {
  DosboxReading reading = start;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // The LF stays on the line, as read_dosbox_line strips it itself. Without a further LF the
    // rest is the last line: "a\nb" gives lengths 2 and 1.
    const std::size_t length = end == text.npos ? text.size() : end + 1;
    read_dosbox_line(reading, text.substr(0, length), drives);
    text.remove_prefix(length);
  }
  return reading;
}

struct Mounted {
  char letter;
  const char* folder;  // "" for not mapped
};

struct Case {
  const char* what;
  std::string config;
  std::vector<Mounted> drives;  // the drives looked at, mapped or not
};

// A drive listed with an empty folder proves that a line was passed over: "mount cd /x" fails
// because a two-character drive word must end in a colon. In "mount d -t cdrom /srv/cd" the option
// swallows cdrom, which would otherwise be taken for the folder.
TEST(DosboxConfig, MountLinesOfTheAutoexecSection) {
  const std::vector<Case> cases = {
      {"plain", "[autoexec]\nmount c /srv/bbs/c\nc:\n", {{'C', "/srv/bbs/c"}}},
      {"CR LF and any case", "[AutoExec]\r\nMOUNT C: /srv/c\r\nMount d /srv/d\r\n",
       {{'C', "/srv/c"}, {'D', "/srv/d"}}},
      {"no section", "mount c /srv/c\n", {{'C', ""}}},
      {"other sections", "[sdl]\nmount c /srv/x\n[autoexec]\nmount d /srv/d\n[dos]\nmount e /e\n",
       {{'C', ""}, {'D', "/srv/d"}, {'E', ""}}},
      {"two autoexec sections", "[autoexec]\nmount c /a\n[cpu]\n[autoexec]\nmount d /d\n",
       {{'C', "/a"}, {'D', "/d"}}},
      {"quoted folders", "[autoexec]\nmount c \"/srv/my board/c\"\nmount d \"D:\\dos box\\d\"\n",
       {{'C', "/srv/my board/c"}, {'D', "D:\\dos box\\d"}}},
      {"unclosed quote runs to the end", "[autoexec]\nmount c \"/srv/my board\n",
       {{'C', "/srv/my board"}}},
      {"quote inside a word is a character", "[autoexec]\nmount c /srv/a\"b\n",
       {{'C', "/srv/a\"b"}}},
      {"options after the drive", "[autoexec]\nmount c /srv/c -freesize 1024\n"
                                  "mount d -t cdrom /srv/cd\nmount e /srv/e -t dir -label BBS\n"
                                  "mount f -size 512,127,16513,4000 /srv/f -ioctl\n",
       {{'C', "/srv/c"}, {'D', "/srv/cd"}, {'E', "/srv/e"}, {'F', "/srv/f"}}},
      {"options before the drive", "[autoexec]\nmount -t dir c /srv/c\n", {{'C', "/srv/c"}}},
      {"blanks and tabs", "[autoexec]\n  \tmount\tc   /srv/c  \n", {{'C', "/srv/c"}}},
      {"echo off", "[autoexec]\n@mount c /srv/c\n@ mount d /srv/d\n",
       {{'C', "/srv/c"}, {'D', "/srv/d"}}},
      {"comments", "[autoexec]\n# mount c /srv/hash\nrem mount d /srv/rem\nREM mount e /e\n"
                   ":: mount f /f\n  # mount g /g\nmount h /srv/h\n",
       {{'C', ""}, {'D', ""}, {'E', ""}, {'F', ""}, {'G', ""}, {'H', "/srv/h"}}},
      {"a second mount keeps the first", "[autoexec]\nmount c /old\nmount C /new\n",
       {{'C', "/old"}}},
      {"mounted again after an unmount", "[autoexec]\nmount c /old\nmount -u c\nmount c /new\n",
       {{'C', "/new"}}},
      {"unmount", "[autoexec]\nmount c /old\nmount d /d\nmount -u c\nmount d -u\n",
       {{'C', ""}, {'D', ""}}},
      {"overlay keeps the drive", "[autoexec]\nmount c /base\nmount c /over -t overlay\n",
       {{'C', "/base"}}},
      {"not a mount", "[autoexec]\nimgmount d /srv/cd.iso -t iso\nmounter c /x\nmount c\n"
                      "mount\nmount cd /x\nmount 1 /x\nmount c: \n",
       {{'C', ""}, {'D', ""}}},
      {"Windows host", "[autoexec]\nmount c D:\\dosbox\\c\n", {{'C', "D:\\dosbox\\c"}}},
      {"section header with text behind", "[autoexec] # the board\nmount c /c\n",
       {{'C', "/c"}}},
  };
  for (const Case& c : cases) {
    // A new table for each case, as a drive left mounted by the case before would make the next
    // MOUNT of it kAlreadyMounted.
    auto drives = std::make_unique<DriveTable>();
    read_dosbox_config(c.config, *drives);
    for (const Mounted& drive : c.drives) {
      EXPECT_EQ(drive_folder(*drives, drive.letter), drive.folder)
          << c.what << ", drive " << drive.letter;
    }
  }
}

TEST(DosboxConfig, CountsTheMountsTakenAndRefused) {
  auto drives = std::make_unique<DriveTable>();
  DosboxReading start;
  start.folder_check = [](void*, const char* folder) {
    return std::string_view(folder) != "/gone";
  };
  // C: and E: are taken, so mounts is 2. D: is refused by the folder check and the second C:
  // because the drive has a folder already, so refused_mounts is 2.
  const DosboxReading reading = read_dosbox_config(
      "[autoexec]\nmount c /c\nmount d /gone\nmount c /again\nmount e /e", *drives, start);
  EXPECT_EQ(reading.mounts, 2U);
  EXPECT_EQ(reading.refused_mounts, 2U);
  EXPECT_TRUE(drive_folder(*drives, 'D').empty());
  EXPECT_EQ(drive_folder(*drives, 'E'), "/e");  // a last line without a line end
  EXPECT_EQ(reading.fault, DosboxNote::kNone);
}

TEST(DosboxConfig, NotesAndFaultsOfALine) {
  struct NoteCase {
    const char* what;
    std::vector<std::string> lines;
    DosboxNote last;  // what the last line told
  };
  // Sized so that two commands fill the autoexec to the byte: "rem " and 4057 letters with CR LF
  // are 4063 bytes, "c:" with CR LF is 4 more, and 4067 still passes, as only a larger sum
  // overflows. One letter more gives 4068, noted on the "c:" line.
  const std::string rem(kAutoexecCapacity - 10, 'r');
  // The overlay case mounts C: first: read_mount looks at the type before it looks for an earlier
  // mount, so the note is kOverlay and not kAlreadyMounted.
  const std::vector<NoteCase> cases = {
      {"a second mount", {"[autoexec]", "mount c /a", "mount c /b"}, DosboxNote::kAlreadyMounted},
      {"a missing folder", {"[autoexec]", "mount c /gone"}, DosboxNote::kFolderMissing},
      {"overlay", {"[autoexec]", "mount c /a", "mount c /b -t overlay"}, DosboxNote::kOverlay},
      {"a byte order mark before [autoexec]", {"\xEF\xBB\xBF[autoexec]"},
       DosboxNote::kByteOrderMark},
      {"a byte order mark before another section", {"\xEF\xBB\xBF[sdl]"}, DosboxNote::kNone},
      // Each command line counts with a CR LF, blanks trimmed; "#" comments and empty lines not.
      {"an autoexec just full", {"[autoexec]", "rem " + rem + "  ", "#" + rem, "", "  c:"},
       DosboxNote::kNone},
      {"an autoexec a byte over", {"[autoexec]", "rem " + rem + "x", "c:"},
       DosboxNote::kAutoexecOverflow},
  };
  for (const NoteCase& c : cases) {
    auto drives = std::make_unique<DriveTable>();
    DosboxReading reading;
    reading.folder_check = [](void*, const char* folder) {
      return std::string_view(folder) != "/gone";
    };
    DosboxNote last = DosboxNote::kNone;
    for (const std::string& line : c.lines) last = read_dosbox_line(reading, line, *drives);
    EXPECT_EQ(last, c.last) << c.what;
    EXPECT_EQ(reading.fault, is_fault(c.last) ? c.last : DosboxNote::kNone) << c.what;
  }
}

TEST(DosboxConfig, LongLinesAreReadWhole) {
  // A reader that keeps the start of a long line hands the rest over as dropped bytes.
  auto drives = std::make_unique<DriveTable>();
  DosboxReading reading;
  read_dosbox_line(reading, "[sdl]", *drives);
  // Dropped bytes count only in [autoexec]; were these 6000 added, the MOUNT that follows the
  // [autoexec] header would give kAutoexecOverflow.
  read_dosbox_line(reading, "# a long comment", *drives, 6000);
  read_dosbox_line(reading, "mount c /c", *drives);
  EXPECT_FALSE(reading.in_autoexec);
  read_dosbox_line(reading, "[autoexec]", *drives);
  // What was kept may be only the start of the folder, so a cut MOUNT is refused. It still adds 13
  // + 100 + 2 = 115 bytes to the autoexec.
  EXPECT_EQ(read_dosbox_line(reading, "mount c /long", *drives, 100), DosboxNote::kFolderTooLong);
  // Adds 3 + 5000 + 2 = 5005 to the 115. The sum is checked before the command is looked at, so a
  // remark can overflow too.
  EXPECT_EQ(read_dosbox_line(reading, "rem", *drives, 5000), DosboxNote::kAutoexecOverflow);
}

TEST(DosboxConfig, HomeFolderSerialPortsAndTheCurrentDrive) {
  auto drives = std::make_unique<DriveTable>();
  DosboxReading start;
  start.home = "/home/sysop";
  // Only a bare "~" or one followed by a slash is expanded, so "~x" stays as written. split_words
  // removes the quotes first, so the quoted "~/my board" is expanded as well.
  read_dosbox_config("[serial]\nserial1 = disabled\nserial3=dummy\n[autoexec]\nmount c ~\n"
                     "mount d \"~/my board\"\nmount e ~x\nd:\nf:\n",
                     *drives, start);
  EXPECT_EQ(drive_folder(*drives, 'C'), "/home/sysop");
  EXPECT_EQ(drive_folder(*drives, 'D'), "/home/sysop/my board");
  EXPECT_EQ(drive_folder(*drives, 'E'), "~x");
  EXPECT_EQ(drives->current_drive, 'D');  // F: is not mounted: DOSBox stays on D:
  // serial[0] stands for serial1. The text does not name serial2 and serial4, so the checks on
  // them expect what a new DriveTable starts with.
  EXPECT_FALSE(drives->devices.serial[0]);
  EXPECT_TRUE(drives->devices.serial[1]);
  EXPECT_TRUE(drives->devices.serial[2]);
  EXPECT_FALSE(drives->devices.serial[3]);
}

// CD as DOSBox's shell runs it: the path as DOS makes it, on the drive it names or the current
// one, "cd.." and "cd\\x" without a blank.
TEST(DosboxConfig, CdGivesADriveItsCurrentFolder) {
  struct CdCase {
    const char* what;
    std::string lines;  // after mounting C: and D: and changing to C:
    // Current folders as the table keeps them: names in capitals, without drive or leading
    // backslash, so the root is an empty text.
    const char* c;
    const char* d;
  };
  const std::vector<CdCase> cases = {
      {"plain", "cd \\bbs\\node1\n", "BBS\\NODE1", ""},
      {"up, without a blank", "cd \\bbs\\node1\ncd..\n", "BBS", ""},
      {"down without a blank, relative", "cd\\bbs\nCD node1\n", "BBS\\NODE1", ""},
      {"names cut, blanks dropped", "@chdir \\my board\\longfilename\n", "MYBOARD\\LONGFILE", ""},
      {"another drive", "cd d:\\up\ncd d:down\n", "", "UP\\DOWN"},
      {"only shown", "cd \\bbs\ncd\ncd d:\n", "BBS", ""},
      {"dots as text", "cd \\a\\..\\..\\b\n", "B", ""},
      {"refused", "cd \\a;b\ncd x:\\y\ncd \\caf\x82\n", "", ""},
      {"another command", "cdrom \\x\n", "", ""},
      {"a new mount at the root", "cd \\bbs\nmount -u c\nmount c /srv/c\n", "", ""},
      {"drive changed first", "d:\ncd \\x\n", "", "X"},
  };
  for (const CdCase& c : cases) {
    auto drives = std::make_unique<DriveTable>();
    // C: is made current before the case's own lines, because change_folder ignores a path without
    // a drive while current_drive is 0. No folder check is set, so the folders need not exist.
    read_dosbox_config("[autoexec]\nmount c /srv/c\nmount d /srv/d\nc:\n" + c.lines, *drives);
    EXPECT_EQ(drives->current_folders[drive_index('C')].view(), c.c) << c.what;
    EXPECT_EQ(drives->current_folders[drive_index('D')].view(), c.d) << c.what;
  }
}

TEST(DosboxConfig, CdToAFolderThatIsThereOnly) {
  testing::ScratchFolder scratch;
  std::filesystem::create_directories(scratch.file("c/Bbs/Node 1"));
  testing::write_file(scratch.file("c/Bbs/FILE.TXT"), "x");
  auto drives = std::make_unique<DriveTable>();
  DosboxReading start;
  start.folder_check = [](void*, const char* folder) {
    return std::filesystem::is_directory(folder);
  };
  // The host folder "Node 1" is reached by its shown name NODE1~1, and the table keeps that name,
  // not the host's. The scratch path stands unquoted in the MOUNT line, so it must hold no blank.
  read_dosbox_config("[autoexec]\nmount c " + scratch.file("c") + "\nc:\ncd \\BBS\\NODE1~1\n",
                     *drives, start);
  EXPECT_EQ(drives->current_folders[drive_index('C')].view(), "BBS\\NODE1~1");
  // Each text first goes to \bbs, then tries a CD that must fail and leave BBS in place. The table
  // is carried over, so C: is still mounted and current although the reading starts anew.
  for (const char* missing : {"cd \\nope\n", "cd \\bbs\\file.txt\n", "cd \\nul\n"}) {
    read_dosbox_config(std::string("[autoexec]\ncd \\bbs\n") + missing, *drives, start);
    EXPECT_EQ(drives->current_folders[drive_index('C')].view(), "BBS") << missing;
  }
}

TEST(DosboxConfig, ExpandedMemoryGivesOrTakesItsDevice) {
  // The empty text shows that a new table has the device. "ems=true" under [autoexec] changes
  // nothing, and of two lines in [dos] the last wins.
  for (const auto& [config, ems] : std::vector<std::pair<std::string, bool>>{
           {"", true}, {"[dos]\nems=false\n", false}, {"[DOS]\nEMS = Off\n", false},
           {"[dos]\nems=false\n[autoexec]\nems=true\n", false},
           {"[dos]\nems=0\nems=true\n", true}}) {
    auto drives = std::make_unique<DriveTable>();
    read_dosbox_config(config, *drives);
    EXPECT_EQ(drives->devices.ems, ems) << config;
  }
}

TEST(DosboxConfig, LineByLineAsAFileIsRead) {
  auto drives = std::make_unique<DriveTable>();
  DosboxReading reading;
  // The lines end in CR LF, in LF alone and in nothing; [sdl] ends the autoexec, so D: must stay
  // unmounted.
  for (const char* line : {"[autoexec]\r\n", "mount c \"/srv/a b\"\r\n", "[sdl]\n", "mount d /d"}) {
    read_dosbox_line(reading, line, *drives);
  }
  EXPECT_EQ(drive_folder(*drives, 'C'), "/srv/a b");
  EXPECT_TRUE(drive_folder(*drives, 'D').empty());
  EXPECT_FALSE(reading.in_autoexec);
}

}  // namespace
}  // namespace korven::dos
