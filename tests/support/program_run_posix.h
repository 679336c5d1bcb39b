// Running the built korven binary on POSIX systems only: as another user.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace korven::testing {

struct User {
  uid_t user;
  gid_t group;
};

// The user and group nobody of Debian and most Linux systems.
inline constexpr User kUserNobody{65534, 65534};

// A copy of the binary that any user may run, in a folder of its own under the temporary folder:
// the build folder may lie where another user cannot reach it (a checkout in root's home, mode
// 0700). Made on the first call (before any fork), removed when the test program ends.
const std::string& korven_binary_for_other_users();

// run_korven, the binary (that copy) run as user (no supplementary groups) when one is given; the current
// folder is entered before the user changes. Only root may change the user: a child that could
// not exits with 125.
ProgramResult run_korven_as(const std::optional<User>& user, const std::string& folder,
                            const std::vector<std::string>& arguments,
                            Streams streams = Streams::together);

}  // namespace korven::testing
