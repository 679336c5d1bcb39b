// System-call filters (seccomp) for a child process of a test: from the call on, it and what it
// executes see a call of the system fail as on another machine or file system. Each is false
// where this machine cannot filter system calls (another architecture, no seccomp).
#pragma once

namespace korven::testing {

// Every later renameat2 with RENAME_EXCHANGE fails with EINVAL, as on a file system that cannot
// exchange two names.
bool refuse_exchanges();

// Every later open with O_TMPFILE fails with EOPNOTSUPP, as on a file system that has no
// anonymous files.
bool refuse_anonymous_files();

// Every later call of the system call `number` fails with `error`.
bool fail_system_call(long number, int error);

}  // namespace korven::testing
