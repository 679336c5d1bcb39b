// What the command line asks of a run, and the work done for it before the banner: --help and
// --version answered, faults told, -C folders entered, the board's drives set up.
#pragma once

#include <array>
#include <cstdint>

#include "bulletin/formats.h"
#include "commit/file_system.h"
#include "dos/dos_file_system.h"
#include "dos/dos_path.h"
#include "dos/dosbox_file.h"
#include "platform/text_input.h"
#include "run/command_line.h"
#include "run/settings.h"

namespace korven::run {

// Everything the start of a program run holds; large, so kept in static storage.
struct ProgramStart {
  RunOptions options;
  dos::DriveTable drives;
  dos::DosFileSystem dos;
  dos::DosboxFile dosbox;
};

// Reads the command line and does what has to come before the run, in this order: a fault, or
// --help or --version, answered on standard error or output; the -C folders entered; the
// mounts of the --dosbox file (a file that is not a regular one of at most dos::kMaxDosboxFileSize,
// or one DOSBox refuses to start with, is a fault; what DOSBox mounts nothing for is told on
// standard error), then the --drive folders over them (each must be a folder that is there). With --dosbox or --drive the
// paths the settings give, and KORVEN.COL, are DOS paths on disk's files; with neither they are
// opened on disk as they are. True when the run is to be made with start.options; otherwise
// exit_code is what the program ends with.
bool start_program(int argc, const char* const* argv, commit::FileSystem& disk,
                   ProgramStart& start, int& exit_code);

}  // namespace korven::run
