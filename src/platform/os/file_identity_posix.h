// The POSIX side of file identities, for the other POSIX realisations of platform/.
#pragma once

#include <sys/stat.h>

#include "platform/file_identity.h"

namespace korven::platform {

// The identity of the file that status describes.
FileIdentity identity_of_stat(const struct stat& status);

}  // namespace korven::platform
