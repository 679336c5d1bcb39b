// The reason the operating system gave for a call that failed, returned with the call's result
// for a message line.
#pragma once

#include "platform/fixed_text.h"

namespace korven::platform {

// The POSIX errno number of the reason; on Windows the nearest such number. 0: the system named
// no reason that has one, and the caller's own words are used.
struct SystemReason {
  int code = 0;
};

// The system's text for the reason ("No such file or directory"), empty when there is none.
FixedText<200> reason_text(SystemReason reason);

}  // namespace korven::platform
