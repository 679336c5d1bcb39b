// Threads on every system: a started thread runs its body with its argument, and a join waits
// for it to end.
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace korven::platform {
namespace {

TEST(Thread, RunsItsBodyAndIsJoined) {
  std::array<int, 6> results{};
  std::array<Thread, 6> threads{};
  for (std::size_t i = 0; i < threads.size(); ++i) {
    results[i] = static_cast<int>(i);
    ASSERT_TRUE(start_thread(threads[i], [](void* argument) {
      int& value = *static_cast<int*>(argument);
      for (int step = 0; step < 1000; ++step) value += 1;
    }, &results[i]));
  }
  for (Thread& thread : threads) join_thread(thread);
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i], 1000 + static_cast<int>(i));
  }
  EXPECT_GE(usable_cores(), 1u);
}

// A thread kept on one of its processors runs on that one alone, each index another, and is let
// run on all of them again.
TEST(Thread, IsKeptOnOneProcessorAndLetRunOnAllAgain) {
  const CoreSet cores = thread_cores();
  if (cores.count == 0) GTEST_SKIP() << "the system does not tell a thread's processors";
  EXPECT_LE(cores.count, usable_cores());
  EXPECT_FALSE(keep_thread_on(cores, cores.count));  // no such processor: nothing changes
  EXPECT_EQ(thread_cores().mask, cores.mask);
  std::array<CoreSet, 2> kept{};
  for (unsigned index = 0; index < std::min(cores.count, 2u); ++index) {
    ASSERT_TRUE(keep_thread_on(cores, index));
    kept[index] = thread_cores();
    EXPECT_EQ(kept[index].count, 1u);
  }
  if (cores.count >= 2) {
    EXPECT_NE(kept[0].mask, kept[1].mask);
  }
  let_thread_run_on(cores);
  EXPECT_EQ(thread_cores().count, cores.count);
  EXPECT_EQ(thread_cores().mask, cores.mask);
}

}  // namespace
}  // namespace korven::platform
