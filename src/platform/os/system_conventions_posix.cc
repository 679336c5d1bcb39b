/*
 * Answers kPosix for every system this realisation is built for.
 */
#include "platform/system_conventions.h"

namespace korven::platform {

SystemKind this_system() { return SystemKind::kPosix; }

}  // namespace korven::platform
