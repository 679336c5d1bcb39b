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
#include "tests/support/open_failures.h"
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

class OpenFailures : public ::testing::TestWithParam<testing::OpenFailure> {};

// The rows of the table that the memory file system shows (tests/support/open_failures.h).
TEST_P(OpenFailures, ShowTheirLineExitOneAndReplaceNothing) {
  const testing::OpenFailure& c = GetParam();
  MemoryRun run;
  if (!c.settings_file.empty()) run.add("KORVEN.CFG", c.settings_file);
  run.add("CALLERS.LOG", kLog);
  run.add("T.ANS", "old ansi");
  run.add("READONLY", "old", MemoryFileKind::kReadOnlyFile);
  run.add("folder", "", MemoryFileKind::kFolder);
  ASSERT_LE(c.arguments.size(), 1u);
  run.run(c.arguments.empty() ? kDefaultSettingsPath : c.arguments[0].c_str());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.screen(), c.screen);
  EXPECT_EQ(run.disk.bulletin_count, c.bulletins_opened);
  for (std::size_t index = 0; index < run.disk.bulletin_count; ++index) {
    EXPECT_EQ(run.disk.bulletins[index].state, platform::MemoryBulletinState::kDiscarded);
  }
  EXPECT_EQ(run.file("T.ANS"), "old ansi");
  EXPECT_EQ(run.file("READONLY"), "old");
  EXPECT_FALSE(run.file("T.TXT"));
  EXPECT_FALSE(run.file("T.RIP"));
  EXPECT_FALSE(run.file("KORVEN.COL"));
  if (!c.settings_file.empty()) {
    EXPECT_EQ(run.file("KORVEN.CFG"), c.settings_file);
  }
}

INSTANTIATE_TEST_SUITE_P(Memory, OpenFailures,
                         ::testing::ValuesIn(testing::open_failures_at(testing::Levels::kMemory)),
                         [](const ::testing::TestParamInfo<testing::OpenFailure>& row) {
                           return std::string(row.param.name);
                         });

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
