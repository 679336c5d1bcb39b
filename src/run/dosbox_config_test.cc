/*
 * Runs configuration texts through read_dosbox_line and looks at what is left in the drive table
 * and in the reading's counters. The reading has to be the same object from line to line, since it
 * remembers whether an [autoexec] section is open, while the table gathers the mounts. A helper
 * cuts a whole text into lines for the table of cases and the counting test; the last test hands
 * over its lines itself.
 */
#include "run/dosbox_config.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace korven::run {
namespace {

// A whole configuration text, line by line as the run reads a file.
DosboxReading read_dosbox_config(std::string_view text, platform::DriveTable& drives) {
  DosboxReading reading;
  // Each piece keeps its '\n', so the reader has to strip the line end itself. A last piece
  // without one is taken whole: "mount e /e" has no '\n', so length is text.size(). A piece is at
  // least one character long, which makes the loop end; an empty text gives a fresh reading.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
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

TEST(DosboxConfig, MountLinesOfTheAutoexecSection) {
  // Rows with options turn on which words are skipped. In "mount f -size 512,127,16513,4000 /srv/f
  // -ioctl" the word after -size is its value and -ioctl has none, leaving f and /srv/f as drive
  // and folder. In "not a mount", "cd" is two characters without a colon, "1" is no letter, and
  // "mount c" lacks a folder.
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
      {"later mount replaces", "[autoexec]\nmount c /old\nmount C /new\n", {{'C', "/new"}}},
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
    // A new table for each row, because the rows share letters such as C and a mount left from one
    // would be seen by the next.
    auto drives = std::make_unique<platform::DriveTable>();
    read_dosbox_config(c.config, *drives);
    for (const Mounted& drive : c.drives) {
      EXPECT_EQ(platform::drive_folder(*drives, drive.letter), drive.folder)
          << c.what << ", drive " << drive.letter;
    }
  }
}

TEST(DosboxConfig, CountsTheMountsTakenAndRefused) {
  auto drives = std::make_unique<platform::DriveTable>();
  // One character more than a host path may have. The splitter's buffer has 256 bytes to spare, so
  // "mount", "d" and this word still fit there, and the refusal comes from map_drive and not from
  // an overflow of the words.
  const std::string too_long(platform::kHostPathCapacity + 1, 'x');
  const DosboxReading reading = read_dosbox_config(
      "[autoexec]\nmount c /c\nmount d " + too_long + "\nmount e /e", *drives);
  EXPECT_EQ(reading.mounts, 2U);
  EXPECT_EQ(reading.refused_mounts, 1U);
  EXPECT_TRUE(platform::drive_folder(*drives, 'D').empty());
  EXPECT_EQ(platform::drive_folder(*drives, 'E'), "/e");  // a last line without a line end
}

TEST(DosboxConfig, LineByLineAsAFileIsRead) {
  auto drives = std::make_unique<platform::DriveTable>();
  DosboxReading reading;
  for (const char* line : {"[autoexec]\r\n", "mount c \"/srv/a b\"\r\n", "[sdl]\n", "mount d /d"}) {
    // The one reading carries the section over: the mount of C falls in [autoexec], then "[sdl]"
    // clears in_autoexec and the mount of D is passed over.
    read_dosbox_line(reading, line, *drives);
  }
  EXPECT_EQ(platform::drive_folder(*drives, 'C'), "/srv/a b");
  EXPECT_TRUE(platform::drive_folder(*drives, 'D').empty());
  EXPECT_FALSE(reading.in_autoexec);
}

}  // namespace
}  // namespace korven::run
