// A run of the whole program on the memory file system, as the run's tests make one.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "run/run.h"
#include "tests/support/memory_file_system.h"

namespace korven::testing {

// The members depend on each other: the disk keeps only views into rooms and bytes, so the strings
// in both must not be resized or changed while the disk is in use.
struct MemoryRun {
  platform::MemoryFileSystem disk;
  std::deque<std::string> bytes;  // what the files hold; a deque keeps them in place
  std::array<std::string, 3> rooms;
  std::unique_ptr<run::RunState> state = std::make_unique<run::RunState>();
  int exit_code = -1;

  explicit MemoryRun(std::size_t room = 1 << 16) {
    for (std::size_t index = 0; index < rooms.size(); ++index) {
      rooms[index].assign(room, '\0');
      // Taken after the assign, because sizing the string may move its characters.
      disk.bulletin_rooms[index] = rooms[index];
    }
  }
  void add(const std::string& path, const std::string& contents,
           platform::MemoryFileKind kind = platform::MemoryFileKind::kFile) {
    // Adding at the end of a deque leaves its earlier strings where they are, so the views handed
    // out before stay valid.
    bytes.push_back(contents);
    ASSERT_TRUE(platform::add_memory_file(disk, path, bytes.back(), kind));
  }
  void run(const char* settings_path = run::kDefaultSettingsPath) {
    platform::console_start_in_mode(state->console, -1, platform::ConsoleMode::kPlain);
    run::RunOptions options;
    options.settings_path = settings_path;
    // The state outlives the call, so screen can read its console afterwards.
    exit_code = run::run_on(*state, platform::memory_file_system(disk), options);
  }
  std::string screen() const {
    std::array<char, platform::kConsoleRows * (platform::kConsoleColumns + 1)> text{};
    return std::string(platform::console_screen_text(state->console, text));
  }
  // Gives nullopt for a missing file, so a test can tell it from an empty one.
  std::optional<std::string> file(const std::string& path) const {
    const platform::MemoryFile* found = platform::find_memory_file(disk, path);
    if (found == nullptr) return std::nullopt;
    return std::string(found->bytes.data(), found->bytes.size());
  }
};

}  // namespace korven::testing
