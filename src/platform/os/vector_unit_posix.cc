/*
 * Decides whether the vector unit can be used: x86 asks the processor for AVX2 at run time, while
 * s390x and 32-bit ARM on Linux test a bit of the kernel's capability word.
 */
#include "platform/vector_unit.h"

#if defined(__linux__) && (defined(__s390x__) || defined(__arm__))
#include <sys/auxv.h>
#endif

namespace korven::platform {

bool vector_unit_present() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2");
#elif defined(__aarch64__)
  // Advanced SIMD is a standard part of AArch64.
  return true;
#elif defined(__linux__) && defined(__s390x__)
  constexpr unsigned long kVectorFacility = 1UL << 11;  // HWCAP_S390_VX
  return (getauxval(AT_HWCAP) & kVectorFacility) != 0;
#elif defined(__linux__) && defined(__arm__)
  constexpr unsigned long kNeon = 1UL << 12;  // HWCAP_ARM_NEON
  return (getauxval(AT_HWCAP) & kNeon) != 0;
#else
  return false;
#endif
}

}  // namespace korven::platform
