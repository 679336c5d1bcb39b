/*
 * Asks the processor for AVX2 on x86; ARM64 is answered at compile time.
 */
#include "platform/vector_unit.h"

namespace korven::platform {

bool vector_unit_present() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2");
#elif defined(_M_ARM64) || defined(__aarch64__)
  return true;
#else
  return false;
#endif
}

}  // namespace korven::platform
