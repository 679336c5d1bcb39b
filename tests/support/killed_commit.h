// A run's commit of its bulletins on the disk, in a child process that ends itself before a
// chosen call of the steps (as a kill at that moment would end it: nothing cleaned up), or
// pauses there until ordered on. Each test program that starts one registers the part with
// run_child_part_if_asked(kKilledCommit, killed_commit) in a static initializer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/disk_variant.h"
#include "tests/support/killing_steps.h"

namespace korven::testing {

inline constexpr char kKilledCommit[] = "killed_commit";
inline constexpr char kCommitPaused = 'P';  // reported where the commit pauses
inline constexpr char kCommitGoOn = 'G';    // the order to go on

// The child's part. Each bulletin's bytes are "new " and its name. At the end it reports the
// number of calls it made and the call that marked the commit "committed", each with a line
// end; exits 0 when the commit went well.
int killed_commit(std::string_view argument);

// The argument for killed_commit: bulletins named (relative to folder) made on the disk as
// `variant`, killed before call `kill_at` of the steps (0: not killed; the end of the commit and
// the removal of its journal count as one call each), or paused before the `-kill_at`-th place
// when it is negative; the journal's marks fail as `fault` says.
std::string killed_commit_order(DiskVariant variant, int kill_at, const std::string& folder,
                                const std::vector<std::string>& names,
                                platform::test_boards::MarkFault fault = {});

}  // namespace korven::testing
