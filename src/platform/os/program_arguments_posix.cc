/*
 * Leaves argc and argv untouched, so the arguments stay as the system passed them.
 */
#include "platform/program_arguments.h"

namespace korven::platform {

void take_system_arguments(int&, char**&) {}

}  // namespace korven::platform
