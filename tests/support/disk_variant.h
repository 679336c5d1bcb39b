// The disk as a file system with fewer features than this one has, for a child process that
// commits bulletins: without anonymous temporaries (O_TMPFILE), or without the exchange of two
// names (RENAME_EXCHANGE). Made on POSIX with a system-call filter (seccomp).
#pragma once

#include <string>

namespace korven::testing {

enum class DiskVariant { kAsItIs, kNoAnonymousFiles, kNoExchange };

// "" where the variant can be made on this machine, else why not (for the test's skip).
std::string why_no_variant(DiskVariant variant);

// In the child: from now on this process sees the disk as the variant. False where it cannot.
bool make_disk_variant(DiskVariant variant);

}  // namespace korven::testing
