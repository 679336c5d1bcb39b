/*
 * Gives the C library's words for an errno number; code 0 skips strerror, which has words for 0
 * too.
 */
#include "platform/system_error.h"

#include <cstring>

namespace korven::platform {

FixedText<200> reason_text(SystemReason reason) {
  FixedText<200> text;
  if (reason.code != 0) {
    const char* words = std::strerror(reason.code);
    text.assign({words, std::strlen(words)});
  }
  return text;
}

}  // namespace korven::platform
