// Threads on every system: a started thread runs its body with its argument, and a join waits
// for it to end.
#include "platform/thread.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korven::platform
