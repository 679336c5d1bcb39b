// The texts of the run's files on the memory file system: the default colours, byte order
// marks, UTF-8 texts written in code page 437, files saved as UTF-16.
#include "run/run.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/bulletin_boards.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/memory_run.h"
#include "tests/support/program_run.h"
#include "tests/support/screens.h"

namespace korven::run {
namespace {

using platform::MemoryFileKind;
using testing::board_settings;
using testing::dos;
using testing::failure_screen;
using testing::kBanner;
using testing::MemoryRun;
using testing::progress_screen;
using testing::utf16_screen;

const std::string& kLog = testing::kExampleLog;

// The plain text bulletin of a run with the given colour file (none when kind is kFolder and
// bytes empty) and the given RIP bulletin path.
std::string text_bulletin_with(const std::optional<std::string>& colour_file,
                               MemoryFileKind kind = MemoryFileKind::kFile,
                               const std::string& rip = "NONE") {
  MemoryRun run;
  run.add("KORVEN.CFG", board_settings("CALLERS.LOG", "NONE", "T.TXT", rip));
  run.add("CALLERS.LOG", kLog);
  if (colour_file) run.add("KORVEN.COL", *colour_file, kind);
  run.run();
  EXPECT_EQ(run.exit_code, 0);
  return run.file("T.TXT").value_or("");
}

TEST(RunOn, ColourFileThatIsNotThereGivesTheDefaults) {
  std::string colours = "; header and footer only differ\n";
  for (int value = 0; value < 53; ++value) colours += "1\n";
  colours = dos(colours + "Welcome\nGoodbye\n");
  const std::string defaults = text_bulletin_with(std::nullopt);
  const std::string custom = text_bulletin_with(colours);
  ASSERT_NE(custom, defaults);
  EXPECT_NE(custom.find("Welcome\r\n"), std::string::npos);
}

// UTF-16 text as Notepad's "Unicode" saves it: little-endian (or big-endian) after its mark.
std::string utf16(const std::string& text, bool big_endian = false) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : text) bytes += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
  return bytes;
}

TEST(RunOn, AUtf8ByteOrderMarkIsSkippedInTheSettingsAndTheColourFile) {
  // A comment first: were the mark not skipped, the comment would be taken for the first value
  // and every colour would move one line.
  std::string colours = "; my colours\n44\n";
  for (std::size_t value = 1; value < colour::kColourCount; ++value) {
    colours += value % 2 == 1 ? "1\n" : std::to_string(30 + value % 8) + "\n";
  }
  colours = dos(colours + "Welcome\nGoodbye\n");
  const std::string board = board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP");
  const std::string mark = "\xEF\xBB\xBF";
  const auto bulletins_of = [](const std::string& settings_file, const std::string& colour_file) {
    MemoryRun run;
    run.add("KORVEN.CFG", settings_file);
    run.add("KORVEN.COL", colour_file);
    run.add("CALLERS.LOG", kLog);
    run.run();
    EXPECT_EQ(run.exit_code, 0) << run.screen();
    return std::array<std::string, 3>{run.file("T.ANS").value_or(""),
                                      run.file("T.TXT").value_or(""),
                                      run.file("T.RIP").value_or("")};
  };
  const std::array<std::string, 3> plain = bulletins_of(board, colours);
  EXPECT_NE(plain[1].find("2 Total Callers To Example Board"), std::string::npos);
  EXPECT_EQ(plain[1].rfind("Welcome\r\n", 0), 0u);
  EXPECT_NE(plain[0].find(";44m"), std::string::npos);  // the background of the file
  EXPECT_EQ(bulletins_of(mark + board, colours), plain);
  EXPECT_EQ(bulletins_of(board, mark + colours), plain);
  EXPECT_EQ(bulletins_of(mark + board, mark + colours), plain);
  // Only the first bytes of a file are a mark: one further on is part of the line.
  const std::string marked_value = dos("; my colours\n") + mark + colours.substr(14);
  ASSERT_EQ(marked_value.substr(14, 6), mark + "44\r");
  EXPECT_NE(bulletins_of(board, marked_value)[0], plain[0]);
}

// The sysop's texts saved as UTF-8, with or without a mark, are written as the same texts
// saved in code page 437; a character code page 437 lacks is a '?', and the final screen says
// which line of which file held it.
TEST(RunOn, TextsSavedAsUtf8AreWrittenInCodePage437) {
  std::string values;
  for (std::size_t value = 0; value < colour::kColourCount; ++value) values += "1\n";
  const auto files = [&values](const std::string& name, const std::string& header,
                               const std::string& footer) {
    return std::array<std::string, 2>{
        board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP", "N", name),
        dos("; colours\n" + values + header + "\n" + footer + "\n")};
  };
  const auto run_with = [](const std::array<std::string, 2>& board) {
    auto run = std::make_unique<MemoryRun>();
    run->add("KORVEN.CFG", board[0]);
    run->add("KORVEN.COL", board[1]);
    run->add("CALLERS.LOG", kLog);
    run->run();
    EXPECT_EQ(run->exit_code, 0) << run->screen();
    return run;
  };
  const auto bulletins = [](const MemoryRun& run) {
    return std::array<std::string, 3>{run.file("T.ANS").value_or(""),
                                      run.file("T.TXT").value_or(""),
                                      run.file("T.RIP").value_or("")};
  };
  const auto dos_board = run_with(files("Nordlicht B\x94rse", "\xC9\xCD Willkommen \xCD\xBB",
                                        "Tsch\x81ss"));
  EXPECT_EQ(dos_board->screen(), progress_screen("#1043"));
  EXPECT_NE(bulletins(*dos_board)[1].find("Callers To Nordlicht B\x94rse"), std::string::npos);
  const std::string mark = "\xEF\xBB\xBF";
  std::array<std::string, 2> utf8 = files("Nordlicht B\xC3\xB6rse",
                                          "\xE2\x95\x94\xE2\x95\x90 Willkommen "
                                          "\xE2\x95\x90\xE2\x95\x97",
                                          "Tsch\xC3\xBCss");
  const auto utf8_board = run_with(utf8);
  EXPECT_EQ(bulletins(*utf8_board), bulletins(*dos_board));
  EXPECT_EQ(utf8_board->screen(), dos_board->screen());
  utf8[0] = mark + utf8[0];
  utf8[1] = mark + utf8[1];
  EXPECT_EQ(bulletins(*run_with(utf8)), bulletins(*dos_board));

  // Cyrillic letters: the name on line 1, the footer on line 56 (the comment is line 1).
  const auto cyrillic = run_with(files("\xD0\x9C\xD0\xB8\xD1\x80 BBS", "Hello",
                                       "\xD0\x9F\xD0\xBE\xD0\xBA\xD0\xB0"));
  EXPECT_NE(bulletins(*cyrillic)[1].find("Callers To ??? BBS"), std::string::npos);
  EXPECT_NE(bulletins(*cyrillic)[1].find("\r\n????\r\n"), std::string::npos);
  const std::string screen = cyrillic->screen();
  const std::string settings_line =
      "KORVEN.CFG line 1 has a character code page 437 lacks, written as ?";
  const std::string colour_line =
      "KORVEN.COL line 56 has a character code page 437 lacks, written as ?";
  EXPECT_EQ(screen.substr(screen.find("Processing")),
            "Processing Caller #1043\n\n\n\n\n\n\n\n" +
                std::string(40 - settings_line.size() / 2 - 1, ' ') + settings_line + "\n" +
                std::string(40 - colour_line.size() / 2 - 1, ' ') + colour_line + "\n");
}

TEST(RunOn, ASettingsOrColourFileSavedAsUtf16IsRefusedAndNothingIsReplaced) {
  struct Utf16Case {
    const char* name;
    std::string settings_file;
    std::string colour_file;
    std::string screen;
  };
  const std::string board = board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP");
  const std::vector<Utf16Case> cases = {
      {"settings, little-endian", utf16(board), dos("NONE\n"), utf16_screen("KORVEN.CFG")},
      {"settings, big-endian", utf16(board, true), dos("NONE\n"), utf16_screen("KORVEN.CFG")},
      {"colour file", board, utf16(dos("; colours\n44\n")), utf16_screen("KORVEN.COL")},
  };
  for (const Utf16Case& c : cases) {
    MemoryRun run;
    run.add("KORVEN.CFG", c.settings_file);
    run.add("KORVEN.COL", c.colour_file);
    run.add("CALLERS.LOG", kLog);
    run.add("T.ANS", "old ansi");
    run.run();
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_EQ(run.screen(), c.screen) << c.name;
    for (std::size_t index = 0; index < run.disk.bulletin_count; ++index) {
      EXPECT_EQ(run.disk.bulletins[index].state, platform::MemoryBulletinState::kDiscarded)
          << c.name;
    }
    EXPECT_EQ(run.file("T.ANS"), "old ansi") << c.name;
    EXPECT_FALSE(run.file("T.TXT")) << c.name;
    EXPECT_FALSE(run.file("T.RIP")) << c.name;
  }
}

}  // namespace
}  // namespace korven::run
