// The reason the operating system gave for the last call that failed, for a message line.
#pragma once

#include "platform/fixed_text.h"

namespace korven::platform {

// Forgets the reason, so that a failure that sets none can be told apart.
void forget_system_error();

// The system's text for the reason ("No such file or directory"), empty when there is none.
FixedText<200> last_system_error();

}  // namespace korven::platform
