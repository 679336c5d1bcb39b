#include "run/run.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/bulletin_boards.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/program_run.h"
#include "tests/support/screens.h"

namespace korven::run {
namespace {

using platform::MemoryFileKind;
using testing::board_settings;
using testing::dos;
using testing::failure_screen;
using testing::kBanner;
using testing::progress_screen;
using testing::utf16_screen;

const std::string& kLog = testing::kExampleLog;

// A run of the whole program on a file system in memory.
struct MemoryRun {
  platform::MemoryFileSystem disk;
  std::deque<std::string> bytes;  // what the files hold; a deque keeps them in place
  std::array<std::string, 3> rooms;
  std::unique_ptr<RunState> state = std::make_unique<RunState>();
  int exit_code = -1;

  explicit MemoryRun(std::size_t room = 1 << 16) {
    for (std::size_t index = 0; index < rooms.size(); ++index) {
      rooms[index].assign(room, '\0');
      disk.bulletin_rooms[index] = rooms[index];
    }
  }
  void add(const std::string& path, const std::string& contents,
           MemoryFileKind kind = MemoryFileKind::kFile) {
    bytes.push_back(contents);
    ASSERT_TRUE(platform::add_memory_file(disk, path, bytes.back(), kind));
  }
  void run(const char* settings_path = kDefaultSettingsPath) {
    platform::console_start_in_mode(state->console, -1, platform::ConsoleMode::kPlain);
    RunOptions options;
    options.settings_path = settings_path;
    exit_code = run_on(*state, platform::memory_file_system(disk), options);
  }
  std::string screen() const {
    std::array<char, platform::kConsoleRows * (platform::kConsoleColumns + 1)> text{};
    return std::string(platform::console_screen_text(state->console, text));
  }
  std::optional<std::string> file(const std::string& path) const {
    const platform::MemoryFile* found = platform::find_memory_file(disk, path);
    if (found == nullptr) return std::nullopt;
    return std::string(found->bytes.data(), found->bytes.size());
  }
};

TEST(RunOn, NormalRunCommitsEveryBulletinAndShowsTheLastCaller) {
  MemoryRun run;
  run.add("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP"));
  run.add("CALLERS.LOG", kLog);
  run.add("T.ANS", "old");
  run.run();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.screen(), progress_screen("#1043"));
  ASSERT_EQ(run.disk.bulletin_count, 3u);
  for (const char* name : {"T.ANS", "T.TXT", "T.RIP"}) {
    const std::optional<std::string> bulletin = run.file(name);
    ASSERT_TRUE(bulletin) << name;
    EXPECT_GT(bulletin->size(), 500u) << name;
    EXPECT_EQ(bulletin->substr(bulletin->size() - 2), "\r\n") << name;
  }
  EXPECT_NE(run.file("T.TXT")->find("2 Total Callers To Example Board"), std::string::npos);
  EXPECT_NE(run.file("T.ANS")->find("\x1B["), std::string::npos);
  EXPECT_EQ(run.file("T.RIP")->rfind("!|", 0), 0u);
}

// A run that ends early: its screen, and that no bulletin replaced what stood there.
struct EarlyEnd {
  const char* name;
  std::string settings;  // "" for no settings file
  std::string screen;
  std::size_t bulletins_created;
};

TEST(RunOn, EarlyEndsShowTheirLineExitOneAndReplaceNothing) {
  const std::vector<EarlyEnd> cases = {
      {"no settings file", "", failure_screen("Opening", "KORVEN.CFG", "Input"), 0},
      {"callers log NONE", board_settings("NONE", "T.ANS", "T.TXT", "T.RIP"), kBanner, 0},
      {"missing callers log", board_settings("NOLOG", "T.ANS", "NONE", "NONE"),
       failure_screen("Opening", "NOLOG", "Input"), 0},
      {"callers log is a folder", board_settings("folder", "T.ANS", "NONE", "NONE"),
       failure_screen("Opening", "folder", "Input"), 0},
      {"two lines only", dos("Board\nCALLERS.LOG\n"), failure_screen("Opening", "", "Output"), 0},
      {"bulletin in a missing folder", board_settings("CALLERS.LOG", "T.ANS", "missing/T.TXT", "T.RIP"),
       failure_screen("Opening", "missing/T.TXT", "Output"), 1},
      {"bulletin is a folder", board_settings("CALLERS.LOG", "T.ANS", "folder", "T.RIP"),
       failure_screen("Opening", "folder", "Output"), 1},
      {"read-only bulletin", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "READONLY"),
       failure_screen("Opening", "READONLY", "Output"), 2},
      {"bulletin is the callers log", board_settings("CALLERS.LOG", "T.ANS", "CALLERS.LOG", "T.RIP"),
       failure_screen("Opening", "CALLERS.LOG", "Output"), 1},
      {"same bulletin twice", board_settings("CALLERS.LOG", "T.ANS", "NONE", "T.ANS"),
       failure_screen("Opening", "T.ANS", "Output"), 1},
      {"bulletin is the settings file", board_settings("CALLERS.LOG", "T.ANS", "KORVEN.CFG", "T.RIP"),
       failure_screen("Opening", "KORVEN.CFG", "Output"), 1},
      {"bulletin is the colour file not there yet", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "KORVEN.COL"),
       failure_screen("Opening", "KORVEN.COL", "Output"), 2},
  };
  for (const EarlyEnd& c : cases) {
    MemoryRun run;
    if (!c.settings.empty()) run.add("KORVEN.CFG", c.settings);
    run.add("CALLERS.LOG", kLog);
    run.add("T.ANS", "old ansi");
    run.add("READONLY", "old", MemoryFileKind::kReadOnlyFile);
    run.add("folder", "", MemoryFileKind::kFolder);
    run.run();
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_EQ(run.screen(), c.screen) << c.name;
    EXPECT_EQ(run.disk.bulletin_count, c.bulletins_created) << c.name;
    for (std::size_t index = 0; index < run.disk.bulletin_count; ++index) {
      EXPECT_EQ(run.disk.bulletins[index].state, platform::MemoryBulletinState::kDiscarded)
          << c.name;
    }
    EXPECT_EQ(run.file("T.ANS"), "old ansi") << c.name;
    EXPECT_FALSE(run.file("T.TXT")) << c.name;
    EXPECT_FALSE(run.file("T.RIP")) << c.name;
    EXPECT_FALSE(run.file("KORVEN.COL")) << c.name;
    if (!c.settings.empty()) {
      EXPECT_EQ(run.file("KORVEN.CFG"), c.settings) << c.name;
    }
  }
}

TEST(RunOn, SettingsPathIsTheOneGiven) {
  MemoryRun run;
  run.add("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "NONE", "NONE"));
  run.add("my.cfg", board_settings("CALLERS.LOG", "NONE", "T.TXT", "NONE"));
  run.add("CALLERS.LOG", kLog);
  run.run("my.cfg");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(run.file("T.ANS"));
  EXPECT_TRUE(run.file("T.TXT"));

  MemoryRun missing;
  missing.add("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "NONE", "NONE"));
  missing.run("other.cfg");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.screen(), failure_screen("Opening", "other.cfg", "Input"));
}

TEST(RunOn, BulletinThatCannotBeWrittenWholeIsReportedAndNoneIsReplaced) {
  MemoryRun run(100);  // room for 100 bytes of each bulletin
  run.add("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "NONE", "NONE"));
  run.add("CALLERS.LOG", kLog);
  run.add("T.ANS", "old ansi");
  run.run();
  EXPECT_EQ(run.exit_code, 1);
  // The progress line stays below the error line.
  EXPECT_EQ(run.screen(), failure_screen("Writing", "T.ANS", "Output") +
                              "\n\n\n\n\n    Processing Caller #1043\n");
  EXPECT_EQ(run.file("T.ANS"), "old ansi");
  EXPECT_EQ(run.disk.bulletins[0].state, platform::MemoryBulletinState::kDiscarded);
}

// A double fault: T.RIP cannot be placed, and then T.ANS's old file cannot be put back. The error
// line names T.RIP, and the line below it says that T.ANS was not put back and where its old
// file is; the new T.TXT is gone again.
TEST(RunOn, BulletinThatCouldNotBePutBackIsNamedWithWhereItsOldFileIs) {
  MemoryRun run;
  run.add("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP"));
  run.add("CALLERS.LOG", kLog);
  run.add("T.ANS", "old ansi");
  platform::test_boards::FailingSteps failing(run.disk.steps());
  failing.fail_step = platform::test_boards::Step::kPlace;
  failing.fail_at = 3;
  failing.when_failing = [&] {
    failing.fail_step = platform::test_boards::Step::kRestore;
    failing.fail_at = 1;
    failing.when_failing = nullptr;
  };
  run.disk.commit_steps = &failing;
  run.run();
  EXPECT_EQ(run.exit_code, 1);
  const std::string backup = "T.ANS~" + std::to_string(run.disk.bulletins[0].serial);
  EXPECT_EQ(run.screen(), failure_screen("Writing", "T.RIP", "Output") +
                              "Not put back: T.ANS (old file kept as " + backup +
                              ")\n\n\n\n\n    Processing Caller #1043\n");
  EXPECT_EQ(run.file(backup), "old ansi");
  EXPECT_NE(run.file("T.ANS"), "old ansi");
  EXPECT_EQ(run.file("T.TXT"), std::nullopt);
}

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

// A file of the run that is there but cannot be opened, or whose read fails, fails the run: no
// bulletin replaces its old one, and row 7 tells which file. The progress line of a scan stays
// below it.
TEST(RunOn, AReadErrorOrAColourFileThatCannotBeOpenedFailsTheRun) {
  struct Case {
    const char* name;
    const char* path;
    MemoryFileKind kind;
    std::string screen;
  };
  const std::string scanned = "\n\n\n\n\n    Processing Caller #1043\n";
  const Case cases[] = {
      {"settings file", "KORVEN.CFG", MemoryFileKind::kFailingFile,
       failure_screen("Reading", "KORVEN.CFG", "Input")},
      {"callers log", "CALLERS.LOG", MemoryFileKind::kFailingFile,
       failure_screen("Reading", "CALLERS.LOG", "Input") + scanned},
      {"colour file", "KORVEN.COL", MemoryFileKind::kFailingFile,
       failure_screen("Reading", "KORVEN.COL", "Input") + scanned},
      {"colour file not opened", "KORVEN.COL", MemoryFileKind::kUnopenableFile,
       failure_screen("Opening", "KORVEN.COL", "Input")},
      {"colour file a folder", "KORVEN.COL", MemoryFileKind::kFolder,
       failure_screen("Opening", "KORVEN.COL", "Input")},
  };
  const std::string settings = board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "NONE");
  std::string colours;
  for (std::size_t value = 0; value < colour::kColourCount; ++value) colours += "1\r\n";
  colours += "Welcome\r\nGoodbye\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRun run;
    // A failing file fails after the bytes given, here before its reader is done with it.
    const auto add = [&run, &c](const char* path, const std::string& bytes, std::size_t failing) {
      const bool failed = std::string_view(path) == c.path;
      const bool cut = failed && c.kind == MemoryFileKind::kFailingFile;
      run.add(path, cut ? bytes.substr(0, failing) : bytes, failed ? c.kind : MemoryFileKind::kFile);
    };
    add("KORVEN.CFG", settings, 30);
    add("CALLERS.LOG", kLog, kLog.size());
    add("KORVEN.COL", colours, 60);
    run.add("T.ANS", "old ansi");
    run.run();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.screen(), c.screen);
    for (std::size_t index = 0; index < run.disk.bulletin_count; ++index) {
      EXPECT_EQ(run.disk.bulletins[index].state, platform::MemoryBulletinState::kDiscarded);
    }
    EXPECT_EQ(run.file("T.ANS"), "old ansi");
    EXPECT_FALSE(run.file("T.TXT"));
  }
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
// A file that is there but held by another program without sharing (a Windows lock) says so
// below the error line, rather than reading as a missing file.
TEST(RunOn, AFileHeldByAnotherProgramIsToldInUse) {
  const std::string held = "The file is in use by another program, which shares it with none";
  for (const char* name : {"KORVEN.CFG", "CALLERS.LOG", "KORVEN.COL"}) {
    MemoryRun run;
    const std::string board = board_settings("CALLERS.LOG", "T.ANS", "NONE", "NONE");
    run.add("KORVEN.CFG", board, std::string(name) == "KORVEN.CFG" ? MemoryFileKind::kHeldFile
                                                                   : MemoryFileKind::kFile);
    run.add("CALLERS.LOG", kLog, std::string(name) == "CALLERS.LOG" ? MemoryFileKind::kHeldFile
                                                                    : MemoryFileKind::kFile);
    run.add("KORVEN.COL", "44\n", std::string(name) == "KORVEN.COL" ? MemoryFileKind::kHeldFile
                                                                     : MemoryFileKind::kFile);
    run.run();
    EXPECT_EQ(run.exit_code, 1) << name;
    EXPECT_EQ(run.screen(), failure_screen("Opening", name, "Input") + "\n" + held + "\n")
        << name;
  }
}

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

TEST(RunOn, LargestBulletinsFitTheRoomOfABulletinKeptInMemory) {
  // Every colour number at its widest, both texts at their longest, every hour over the scale,
  // the longest board name and a total of six digits.
  std::string colours;
  for (std::size_t value = 0; value < colour::kColourCount; ++value) colours += "-32768\n";
  colours = dos(colours + std::string(255, 'H') + "\n" + std::string(255, 'F') + "\n");
  std::string log = "header\n";
  for (int caller = 0; caller < 100000; ++caller) {
    const int hour = caller % 24;
    log += "CALLER # " + std::to_string(caller) + "\nJane Roe called at " +
           (hour < 10 ? "0" : "") + std::to_string(hour) + ":00:00 on 03/14/94 using Node 1\n";
  }
  MemoryRun run(platform::kBulletinRoom);
  run.add("KORVEN.CFG", dos(std::string(30, 'B') + "\nCALLERS.LOG\nT.ANS\nT.TXT\nT.RIP\nY\n"));
  run.add("CALLERS.LOG", log);
  run.add("KORVEN.COL", colours);
  run.run();
  ASSERT_EQ(run.exit_code, 0) << run.screen();
  for (const char* name : {"T.ANS", "T.TXT", "T.RIP"}) {
    EXPECT_LT(run.file(name)->size(), platform::kBulletinRoom / 3) << name;
  }
  EXPECT_NE(run.file("T.TXT")->find("100000 Total Callers"), std::string::npos);
}

TEST(MakeBulletins, RipColoursAreAConvertedCopy) {
  std::array<std::string, 2> ansi;
  std::array<std::string, 2> rip;
  std::array<colour::ColourTable, 2> colours_after;
  for (std::size_t with_rip = 0; with_rip < 2; ++with_rip) {
    auto results = std::make_unique<RunResults>();
    std::array<char, 512> buffer{};
    platform::InputStream log;
    platform::open_input_memory(log, kLog, buffer);
    analysis::read_log_header(log, results->dates);
    auto streams = std::make_unique<std::array<platform::OutStream, 2>>();
    std::array<std::string, 2> rooms = {std::string(1 << 16, '\0'), std::string(1 << 16, '\0')};
    platform::attach_memory_out_stream((*streams)[0], rooms[0]);
    platform::attach_memory_out_stream((*streams)[1], rooms[1]);
    platform::Console console;
    platform::console_start_in_mode(console, -1, platform::ConsoleMode::kPlain);
    bulletin::BulletinStreams outputs;
    outputs.of[bulletin::index_of(bulletin::Format::kAnsi)] = &(*streams)[0];
    if (with_rip) outputs.of[bulletin::index_of(bulletin::Format::kRip)] = &(*streams)[1];
    ScreenLayout layout;
    make_bulletins(*results, log, *std::make_unique<analysis::ScanSpace>(), nullptr, outputs,
                   console, layout);
    ASSERT_TRUE(platform::flush_out_stream((*streams)[0]));
    ASSERT_TRUE(platform::flush_out_stream((*streams)[1]));
    ansi[with_rip] = platform::memory_contents((*streams)[0]);
    rip[with_rip] = platform::memory_contents((*streams)[1]);
    colours_after[with_rip] = results->colours;
  }
  EXPECT_EQ(ansi[1], ansi[0]);
  EXPECT_TRUE(rip[0].empty());
  EXPECT_FALSE(rip[1].empty());
  EXPECT_EQ(colours_after[1].entries, colours_after[0].entries);
  EXPECT_EQ(colours_after[1].entries[0], 40);  // the ANSI background, not a RIP palette number
}

}  // namespace
}  // namespace korven::run
