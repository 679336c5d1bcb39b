// The repaint clock on every system: it never goes back, and it moves on while time passes.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace korven::platform {
namespace {

TEST(Clock, NeverGoesBackAndMovesOn) {
  long long last = monotonic_ns();
  for (int i = 0; i < 1000; ++i) {
    const long long now = monotonic_ns();
    ASSERT_GE(now, last);
    last = now;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(monotonic_ns() - last, 10'000'000);
}

}  // namespace
}  // namespace korven::platform
