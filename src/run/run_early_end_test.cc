// Runs that end early on the memory file system: a file that cannot be opened or read, or is
// held by another program. No bulletin replaces its old one.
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

}  // namespace
}  // namespace korven::run
