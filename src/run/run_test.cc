// The run on the memory file system: a normal run, the settings path, a bulletin that does not
// fit or cannot be put back, the largest bulletins, and the bulletins' colours.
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

// The expected screens and totals below rest on this log: it counts two callers, and the last one
// shown is #1043.
const std::string& kLog = testing::kExampleLog;

// T.ANS exists beforehand while the other two do not, so the run has to replace one file and
// create two.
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
    // An ASSERT and not an EXPECT, since the lines below dereference the optional.
    ASSERT_TRUE(bulletin) << name;
    EXPECT_GT(bulletin->size(), 500u) << name;
    EXPECT_EQ(bulletin->substr(bulletin->size() - 2), "\r\n") << name;
  }
  EXPECT_NE(run.file("T.TXT")->find("2 Total Callers To Example Board"), std::string::npos);
  EXPECT_NE(run.file("T.ANS")->find("\x1B["), std::string::npos);
  // rfind with position 0 can match at the very start only, so this checks that the first line is
  // a RIP command line.
  EXPECT_EQ(run.file("T.RIP")->rfind("!|", 0), 0u);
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
}

// The bulletin opens normally and fails only once it outgrows its room; the first test shows that
// it needs more than 500 bytes. By then the log has been scanned, which is why the screen still
// has the progress line.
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
  // Index 0 is T.ANS, the other two paths being NONE.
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

// Every bulletin placed, but the journal's "committed" mark may not be on the disk: the run
// fails as a commit that failed does, its first bulletin named, and every old bulletin is back.
TEST(RunOn, ACommittedMarkThatMayNotBeOnTheDiskFailsTheRun) {
  MemoryRun run;
  run.add("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP"));
  run.add("CALLERS.LOG", kLog);
  run.add("T.ANS", "old ansi");
  platform::test_boards::FailingSteps failing(run.disk.steps());
  failing.fail_step = platform::test_boards::Step::kMark;
  failing.fail_at = 2;
  run.disk.commit_steps = &failing;
  run.run();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.screen(), failure_screen("Writing", "T.ANS", "Output") +
                              "\n\n\n\n\n    Processing Caller #1043\n");
  EXPECT_EQ(run.file("T.ANS"), "old ansi");
  EXPECT_EQ(run.file("T.TXT"), std::nullopt);
  EXPECT_EQ(run.file("T.RIP"), std::nullopt);
}

TEST(RunOn, LargestBulletinsFitTheRoomOfABulletinKeptInMemory) {
  // Every colour number at its widest, both texts at their longest, every hour over the scale,
  // the longest board name and a total of six digits.
  std::string colours;
  // The lowest 16-bit number, six characters with its sign.
  for (std::size_t value = 0; value < colour::kColourCount; ++value) colours += "-32768\n";
  colours = dos(colours + std::string(255, 'H') + "\n" + std::string(255, 'F') + "\n");
  std::string log = "header\n";
  // Callers 0 to 99999 make a total of 100000, the smallest with six digits. The hour goes round
  // from 0 to 23, so each hour gets 4166 or 4167 callers.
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
    // Asks for a third of the room and not just for a fit, so that bulletins can grow somewhat
    // before a run in memory fails.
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
    make_bulletins(*results, log, *std::make_unique<analysis::ScanSpace>(), nullptr, outputs,
                   console);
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
