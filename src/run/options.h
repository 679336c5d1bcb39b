// What the command line asks of a run, and the work done for it before the banner: --help and
// --version answered, faults told, -C folders entered, the board's drives set up.
#pragma once

#include <array>
#include <cstdint>

#include "platform/dos_file_system.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "platform/text_input.h"
#include "run/settings.h"

namespace korven::run {

struct RunOptions {
  const char* settings_path = kDefaultSettingsPath;  // a host path, never mapped
  std::uint32_t days = 0;  // 0: the whole log, else only its last days (--days)
  // Where the callers log, the bulletins and KORVEN.COL are opened; null: where the settings
  // file is read from.
  platform::FileSystem* board_files = nullptr;
};

// Everything the start of a program run holds; large, so kept in static storage.
struct ProgramStart {
  RunOptions options;
  platform::DriveTable drives;
  platform::DosFileSystem dos;
  platform::InputStream dosbox_file;
  std::array<char, 16384> dosbox_buffer{};
  // A mount line longer than this arrives in pieces, the later ones taken as lines of their own.
  std::array<char, platform::kHostPathCapacity + 512> dosbox_line{};
};

// Reads the command line and does what has to come before the run, in this order: a fault, or
// --help or --version, answered on standard error or output; the -C folders entered; the
// mounts of the --dosbox file, then the --drive folders over them. With --dosbox or --drive the
// paths the settings give, and KORVEN.COL, are DOS paths on disk's files; with neither they are
// opened on disk as they are. True when the run is to be made with start.options; otherwise
// exit_code is what the program ends with.
bool start_program(int argc, const char* const* argv, platform::FileSystem& disk,
                   ProgramStart& start, int& exit_code);

}  // namespace korven::run
