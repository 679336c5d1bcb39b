/*
 * Changes the process's current folder; on success reason is left as it was.
 */
#include <errno.h>
#include <unistd.h>

#include "platform/working_directory.h"

namespace korven::platform {

bool change_directory(const char* folder, SystemReason& reason) {
  if (::chdir(folder) == 0) return true;
  reason = {errno};
  return false;
}

}  // namespace korven::platform
