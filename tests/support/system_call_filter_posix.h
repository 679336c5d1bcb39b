// System-call filters (seccomp) for a child process of a test: from the call on, it and what it
// executes see a call of the system fail as on another machine or file system. Each is false
// where this machine cannot filter system calls (another architecture, no seccomp).
#pragma once

#include <functional>
#include <string>

namespace korven::testing {

// Every later renameat2 with RENAME_EXCHANGE fails with EINVAL, as on a file system that cannot
// exchange two names.
bool refuse_exchanges();

// Every later open with O_TMPFILE fails with EOPNOTSUPP, as on a file system that has no
// anonymous files.
bool refuse_anonymous_files();

// Every later call of the system call `number` fails with `error`.
bool fail_system_call(long number, int error);

// The first later link (link or linkat) of the file at the path `from` in this thread, or in one
// it starts (not in another process: a call's path is read in this one's memory), loses a race as the kernel lets one be lost: `meanwhile` runs first (another run
// renaming its file over `from`), and the link then fails with ENOENT, as one does whose file
// lost its last name between the link's look-up and the link. Every other call is made as it
// is. A thread started here answers the calls; it runs until the process ends.
bool lose_first_link_race(const std::string& from, std::function<void()> meanwhile);

// "" where lose_first_link_race works on this machine, else why not (for the test's skip).
std::string why_no_link_race();

}  // namespace korven::testing
