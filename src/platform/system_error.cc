#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace korven::platform {

void forget_system_error() { errno = 0; }

FixedText<200> last_system_error() {
  FixedText<200> reason;
  const int code = errno;
  if (code != 0) {
    const char* text = std::strerror(code);
    reason.assign({text, std::strlen(text)});
  }
  return reason;
}

}  // namespace korven::platform
