#include <unistd.h>

#include "platform/working_directory.h"

namespace korven::platform {

bool change_directory(const char* folder) { return ::chdir(folder) == 0; }

}  // namespace korven::platform
