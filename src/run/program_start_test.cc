/*
 * Runs the whole program over two disks in memory to check that only the settings file comes from
 * the disk given to run_on, while the colour file and the bulletin belong to options.board_files.
 */
#include "run/program_start.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "run/run.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/program_run.h"

namespace korven::run {
namespace {

using testing::dos;

TEST(RunOptions, SettingsFileIsReadApartFromTheFilesItNames) {
  const std::string board_settings =
      dos("Example Board\nCALLERS.LOG\nT.ANS\nNONE\nNONE\nN\n");
  // A decoy for the board's disk under the same name, BOARD.CFG: read by mistake, it would give
  // another board name and the bulletin S.ANS.
  const std::string stray_settings = dos("Stray Board\nSTRAY.LOG\nS.ANS\nNONE\nNONE\nN\n");
  const std::string log = dos(
      "Any first line\n"
      "CALLER # 1041\n"
      "Jane Roe called at 14:05:33 on 03/14/94 using Node 1\n");
  const std::string stray_log = dos(
      "Any first line\n"
      "CALLER # 7\n"
      "Stray called at 14:05:33 on 03/14/94 using Node 1\n");
  const std::string colours = "7\n";  // one number: the rest of the table 0, no texts

  platform::MemoryFileSystem settings_disk;
  ASSERT_TRUE(platform::add_memory_file(settings_disk, "BOARD.CFG", board_settings));
  ASSERT_TRUE(platform::add_memory_file(settings_disk, "CALLERS.LOG", stray_log));
  platform::MemoryFileSystem board_disk;
  ASSERT_TRUE(platform::add_memory_file(board_disk, "BOARD.CFG", stray_settings));
  ASSERT_TRUE(platform::add_memory_file(board_disk, "CALLERS.LOG", log));
  ASSERT_TRUE(platform::add_memory_file(board_disk, "KORVEN.COL", colours));
  std::string room(1 << 16, '\0');
  // Gives the board's disk 65536 bytes for its first bulletin; the settings disk gets no such
  // room, as nothing may be written there.
  board_disk.bulletin_rooms[0] = room;

  commit::FileSystem& board_files = platform::memory_file_system(board_disk);
  RunOptions options;
  options.settings_path = "BOARD.CFG";
  options.board_files = &board_files;
  auto state = std::make_unique<RunState>();
  // Descriptor -1 is not an open one, so the run needs no terminal.
  platform::console_start_in_mode(state->console, -1, platform::ConsoleMode::kPlain);
  EXPECT_EQ(run_on(*state, platform::memory_file_system(settings_disk), options), 0);

  EXPECT_EQ(state->results.settings.board_name.view(), "Example Board");
  EXPECT_EQ(state->results.tally.total, 1U);  // Jane Roe, from the board's log
  EXPECT_EQ(settings_disk.bulletin_count, 0U);
  ASSERT_EQ(board_disk.bulletin_count, 1U);
  // Holds both halves together: the name T.ANS comes from the settings disk, yet the bulletin lies
  // on the board's.
  EXPECT_EQ(board_disk.bulletins[0].path.view(), "T.ANS");
  // The board's colour file was read, not the default scheme installed.
  EXPECT_EQ(state->results.colours.entries[0], 7);
  EXPECT_EQ(state->results.colours.entries[1], 0);
  EXPECT_TRUE(state->results.texts.header.empty());
}

}  // namespace
}  // namespace korven::run
