/*
 * Reads the monotonic clock as a single nanosecond count, unaffected by setting the date.
 */
#include <time.h>

#include "platform/clock.h"

namespace korven::platform {

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

}  // namespace korven::platform
