#include "run/settings.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace korven::run {
namespace {

// Drops the result of read_settings, so a test that cares about read errors has to use
// read_until_failing instead.
RunSettings read(const std::string& file) {
  platform::InputStream in;
  std::array<char, 64> buffer{};
  open_input_memory(in, file, buffer);
  RunSettings settings;
  read_settings(in, settings);
  return settings;
}

// The file's bytes up to `cut`, then a read error.
bool read_until_failing(const std::string& file, std::size_t cut, RunSettings& settings) {
  platform::InputStream in;
  std::array<char, 16> buffer{};
  open_input_memory(in, std::string_view(file).substr(0, cut), buffer,
                    platform::MemoryEnd::kReadError);
  return read_settings(in, settings);
}

// A read error before the sixth line's end is told (a value may be cut short by it); one after
// it is never met, as lines after the sixth are not read.
TEST(Settings, AReadErrorIsTold) {
  const std::string file = "Example Board\r\nC:\\CALLERS.LOG\r\nA.ANS\r\nNONE\r\nR.RIP\r\nN\r\n";
  for (std::size_t cut = 0; cut < file.size(); ++cut) {
    RunSettings settings;
    EXPECT_FALSE(read_until_failing(file, cut, settings)) << cut;
  }
  RunSettings settings;
  EXPECT_TRUE(read_until_failing(file, file.size(), settings));
  EXPECT_EQ(settings.local_logon_choice.view(), "N");
}

TEST(Settings, SixLinesGiveTheSixValues) {
  // read_value takes off only a '\n', so the first file gives the same values as the second only
  // if the '\r' is gone before a line reaches it.
  for (const char* file : {"Example Board\r\nC:\\CALLERS.LOG\r\nA.ANS\r\nNONE\r\nR.RIP\r\nN\r\n",
                           "Example Board\nC:\\CALLERS.LOG\nA.ANS\nNONE\nR.RIP\nN\n"}) {
    RunSettings settings = read(file);
    EXPECT_EQ(settings.board_name.view(), "Example Board");
    EXPECT_EQ(settings.callers_log_path.view(), "C:\\CALLERS.LOG");
    EXPECT_EQ(settings.ansi_bulletin_path.view(), "A.ANS");
    EXPECT_EQ(settings.text_bulletin_path.view(), "NONE");
    EXPECT_EQ(settings.rip_bulletin_path.view(), "R.RIP");
    EXPECT_EQ(settings.local_logon_choice.view(), "N");
  }
}

// A line that is not there is no error: read_value gives an empty value for it and reading goes
// on, so the lines that came before keep their values.
TEST(Settings, ShortFilesGiveEmptyValues) {
  RunSettings empty = read("");
  EXPECT_TRUE(empty.board_name.empty());
  EXPECT_TRUE(empty.callers_log_path.empty());
  EXPECT_TRUE(empty.local_logon_choice.empty());

  RunSettings two = read("Board\r\nLOG\r\n");
  EXPECT_EQ(two.callers_log_path.view(), "LOG");
  EXPECT_TRUE(two.ansi_bulletin_path.empty());
  EXPECT_TRUE(two.local_logon_choice.empty());
}

TEST(Settings, LineSixKeepsItsFirstCharacter) {
  struct Case {
    const char* line6;
    const char* choice;
  };
  for (const Case& c : {Case{"No\n", "N"}, Case{"NONE\n", "N"}, Case{"n\n", "n"},
                        Case{" N\n", " "}, Case{"\n", "\n"}, Case{"Y", "Y"}}) {
    RunSettings settings = read(std::string("B\nL\nA\nT\nR\n") + c.line6);
    EXPECT_EQ(settings.local_logon_choice.view(), c.choice) << c.line6;
  }
}

TEST(Settings, OnlyALineSixBeginningWithNSkipsLocalLogons) {
  struct Case {
    const char* line6;
    bool skips;
  };
  // The first character alone decides, so "none" skips as "No" does, while " N" begins with a
  // blank and does not. The empty case has no sixth line, which skips_local_logons must notice
  // before it looks at the first character.
  for (const Case& c : {Case{"n\n", true}, Case{"N\n", true}, Case{"No\n", true},
                        Case{"NONE\n", true}, Case{"N", true}, Case{"Y\n", false},
                        Case{"y\n", false}, Case{"\n", false}, Case{" N\n", false},
                        Case{"none\n", true}, Case{"", false}}) {
    EXPECT_EQ(skips_local_logons(read(std::string("B\nL\nA\nT\nR\n") + c.line6)), c.skips)
        << c.line6;
  }
}

// The 31st character is dropped from the value but was read with its line, so it does not spill
// into the callers log path as the tail of an over-long line does.
TEST(Settings, BoardNameIsCutToThirtyCharacters) {
  EXPECT_EQ(read(std::string(30, 'b') + "\n").board_name.view(), std::string(30, 'b'));
  EXPECT_EQ(read(std::string(31, 'b') + "\n").board_name.view(), std::string(30, 'b'));
}

// The text given here holds no byte order mark: read_settings expects the mark to be skipped
// already and learns of it through start.
RunSettings read_started(const std::string& file, platform::TextStart start) {
  platform::InputStream in;
  std::array<char, 64> buffer{};
  open_input_memory(in, file, buffer);
  RunSettings settings;
  read_settings(in, settings, start);
  return settings;
}

// A board name saved as UTF-8 is kept in code page 437, cut at 30 characters, not bytes; the
// paths are the file system's and stay as they are. Any other name is the board's own bytes.
TEST(Settings, AUtf8BoardNameIsKeptInCodePage437) {
  using platform::TextStart;
  // The first '\n' ends the board name that each case puts in front. The path holds the same two
  // bytes for the umlaut as the first name, so converting paths by mistake would show.
  const std::string paths = "\nC:\\B\xC3\xB6rse\\CALLERS.LOG\nA\nB\nC\nY\n";
  // The last two names are not valid UTF-8, which is why they stay: \xC9 would need a continuation
  // byte after it and \xCD is none, and \xF6 is followed by a plain 'r'.
  const struct {
    const char* what;
    std::string name;
    TextStart start;
    std::string kept;
    bool lacked;
  } cases[] = {
      {"UTF-8", "Nordlicht B\xC3\xB6rse", TextStart::kPlain, "Nordlicht B\x94rse", false},
      {"UTF-8 with a mark", "Nordlicht", TextStart::kUtf8Mark, "Nordlicht", false},
      {"a character code page 437 lacks", "\xD0\x9C\xD0\xB8\xD1\x80 BBS", TextStart::kPlain,
       "??? BBS", true},
      {"cut at 30 characters", [] {
         std::string name(20, 'a');
         // 20 letters and 12 two-byte characters make 32 characters in 44 bytes. Keeping 30
         // characters leaves 10 '?', where a cut at 30 bytes would leave 5.
         for (int k = 0; k < 12; ++k) name += "\xD0\x96";
         return name;
       }(), TextStart::kPlain, std::string(20, 'a') + std::string(10, '?'), true},
      {"30 umlauts of 60 bytes", [] {
         std::string name;
         // 31 characters in 62 bytes, one more than fits, so the cut falls after the 30th.
         for (int k = 0; k < 31; ++k) name += "\xC3\xA4";
         return name;
       }(), TextStart::kPlain, std::string(30, '\x84'), false},
      {"code page 437 stays", "\xC9\xCD B\x94rse \xCD\xBB", TextStart::kPlain,
       "\xC9\xCD B\x94rse \xCD\xBB", false},
      {"code page 1252 stays", "B\xF6rse", TextStart::kPlain, "B\xF6rse", false},
  };
  for (const auto& c : cases) {
    const RunSettings settings = read_started(c.name + paths, c.start);
    EXPECT_EQ(settings.board_name.view(), c.kept) << c.what;
    EXPECT_EQ(settings.board_name_lacked, c.lacked) << c.what;
    EXPECT_EQ(settings.callers_log_path.view(), "C:\\B\xC3\xB6rse\\CALLERS.LOG") << c.what;
  }
}

// The last character is taken off only when it is a '\n' or the 256th. Taking it off regardless
// would leave "NON", which names_no_file would take for a real file.
TEST(Settings, LastLineWithoutLineEndKeepsItsLastCharacter) {
  RunSettings settings = read("B\nL\nA\nT\nNONE");
  EXPECT_EQ(settings.rip_bulletin_path.view(), "NONE");
  EXPECT_TRUE(names_no_file(settings.rip_bulletin_path.view()));
}

TEST(Settings, LongLineGivesItsFirst255CharactersAndShiftsTheRest) {
  // 300 characters: the first read takes 256 and loses the 256th; the other 44 are line 3.
  std::string path(300, 'p');
  // These two mark the edge: 'x' is the 255th character and the last one kept, 'y' is the 256th
  // and appears in neither value.
  path[254] = 'x';
  path[255] = 'y';
  // The leftover 44 characters use up the ANSI path, so "A" becomes the text path, "T" the RIP
  // path and "R" the choice; "N" is not read.
  RunSettings settings = read("B\n" + path + "\nA\nT\nR\nN\n");
  EXPECT_EQ(settings.callers_log_path.view(), path.substr(0, 255));
  EXPECT_EQ(settings.ansi_bulletin_path.view(), path.substr(256));
  EXPECT_EQ(settings.text_bulletin_path.view(), "A");
  EXPECT_EQ(settings.local_logon_choice.view(), "R");

  // 255 characters and the line end fit in one read.
  RunSettings exact = read("B\n" + std::string(255, 'q') + "\nA\n");
  // Here the 256th character is the line end itself, so taking off one character loses nothing of
  // the value.
  EXPECT_EQ(exact.callers_log_path.view(), std::string(255, 'q'));
  EXPECT_EQ(exact.ansi_bulletin_path.view(), "A");
}

TEST(Settings, NoneIsExactAndCaseSensitive) {
  EXPECT_TRUE(names_no_file("NONE"));
  // Blanks are not trimmed, and the empty path that a missing line gives is not the same as
  // "NONE".
  for (const char* path : {"none", "None", "NONE ", " NONE", "NON", ""}) {
    EXPECT_FALSE(names_no_file(path)) << path;
  }
}

}  // namespace
}  // namespace korven::run
