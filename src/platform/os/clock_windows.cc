#include <windows.h>

#include "platform/clock.h"

namespace korven::platform {

long long monotonic_ns() {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER now{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  // Whole seconds and the rest apart, so that the product never overflows.
  const long long ticks = now.QuadPart;
  const long long per_second = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
  return ticks / per_second * 1'000'000'000LL + ticks % per_second * 1'000'000'000LL / per_second;
}

}  // namespace korven::platform
