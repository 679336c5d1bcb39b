#include "platform/vector_unit.h"

#include "platform/os/posix_extras.h"

// On x86 with glibc, the features glibc read at its own start: __builtin_cpu_supports links in
// libgcc's reading, which asks the processor again at the program's start (in a virtual machine
// each question a trap to the host). Not with clang, in whose C++ that header's _Bool is no type.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__has_include) && !defined(__clang__)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define KORVEN_GLIBC_CPU_FEATURES 1
#endif
#endif

namespace korven::platform {

bool vector_unit_present() {
#if defined(KORVEN_GLIBC_CPU_FEATURES)
  return CPU_FEATURE_ACTIVE(AVX2);
#elif defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2");
#elif defined(__aarch64__)
  return true;
#elif defined(__s390x__) || defined(__arm__)
  return posix_extras::kernel_tells_vector_unit();
#else
  return false;
#endif
}

}  // namespace korven::platform
