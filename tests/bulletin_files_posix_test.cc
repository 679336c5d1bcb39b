// The colour file named by a symbolic link is no bulletin either. Windows lets only privileged
// users make symbolic links, so this case runs on POSIX systems.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/bulletin_files_test.h"
#include "tests/support/program_run.h"

namespace korven::testing {
namespace {

using bulletin_board::ColourCase;
using bulletin_board::expect_colour_file_refused;

TEST(BulletinFiles, ColourFileNamedByASymbolicLinkIsNeverABulletin) {
  // A link to the colour file, whether it exists (the link leads to it) or not (it dangles).
  for (const ColourCase& c : {ColourCase{"colours.lnk", false}, ColourCase{"colours.lnk", true}}) {
    expect_colour_file_refused(c, [](const ScratchFolder& folder) {
      std::filesystem::create_symlink("KORVEN.COL", folder.file("colours.lnk"));
    });
  }
}

}  // namespace
}  // namespace korven::testing
