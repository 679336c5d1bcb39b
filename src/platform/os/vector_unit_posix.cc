#include "platform/vector_unit.h"

#include "platform/os/posix_extras.h"

namespace korven::platform {

bool vector_unit_present() {
#if defined(__x86_64__) || defined(__i386__)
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
