// Runs on one board at the same moment (a sysop's task and a hand-started run, say): each puts
// its complete bulletins in place, in turn, and none fails or leaves a file behind.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/program_run.h"

namespace korven::testing {
namespace {


TEST(ConcurrentRuns, EverySucceedsAndLeavesOnlyTheBulletins) {
  ScratchFolder folder;
  folder.write("CALLERS.LOG", kExampleLog);
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP"));
  ASSERT_EQ(run_korven(folder.path(), {}).exit_code, 0);
  const std::array<std::string, 3> expected = {folder.read("T.ANS"), folder.read("T.TXT"),
                                               folder.read("T.RIP")};
  constexpr int kRounds = 3;
  constexpr int kRuns = 4;
  for (int round = 0; round < kRounds; ++round) {
    std::array<ProgramResult, kRuns> results;
    std::vector<std::thread> runs;
    for (ProgramResult& result : results) {
      runs.emplace_back([&folder, &result] { result = run_korven(folder.path(), {}); });
    }
    for (std::thread& run : runs) run.join();
    for (const ProgramResult& result : results) {
      EXPECT_EQ(result.exit_code, 0) << "round " << round << "\n" << result.output;
    }
    EXPECT_EQ(folder.read("T.ANS"), expected[0]);
    EXPECT_EQ(folder.read("T.TXT"), expected[1]);
    EXPECT_EQ(folder.read("T.RIP"), expected[2]);
    EXPECT_EQ(files_in(folder.path()), (std::vector<std::string>{"CALLERS.LOG", "KORVEN.CFG", "T.ANS",
                                                          "T.RIP", "T.TXT"}))
        << "round " << round;
  }
}

}  // namespace
}  // namespace korven::testing
