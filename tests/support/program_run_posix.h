// Running the built korven binary on POSIX systems only: as another user, or as a child started
// by a test's own fork, whose output is read to its end.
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

// A child started by a test: its process and the reading end of its output's pipe.
struct Child {
  pid_t pid = -1;
  int output = -1;  // the pipe of standard output (and error), when there is one
};

struct Ended {
  int exit_code = -1;  // -1: ended by a signal
  int signal_number = 0;
  std::string output;
};

// Reads the child's output to its end, closes the pipe and waits for the child.
Ended wait_for(const Child& child);

}  // namespace korven::testing
