// The run from start to exit: banner, settings, callers log, bulletins, analysis, shutdown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "analysis/detail_tally.h"
#include "analysis/log_scanner.h"
#include "analysis/scan_space.h"
#include "bulletin/bulletins.h"
#include "bulletin/formats.h"
#include "colour/colour_file.h"
#include "commit/file_system.h"
#include "platform/bulletin_file.h"
#include "platform/console.h"
#include "platform/file_identity.h"
#include "platform/out_stream.h"
#include "platform/text_input.h"
#include "run/program_start.h"
#include "run/screen_layout.h"
#include "run/settings.h"

namespace korven::run {

// What one run reads and computes, filled once in the order of the run.
struct RunResults {
  RunSettings settings;
  analysis::HourTally tally;
  analysis::DateRange dates;
  analysis::DetailTally details;  // counted only when a bulletin shows them
  colour::ColourTable colours;  // as loaded; the RIP bulletin gets a converted copy
  colour::BulletinTexts texts;
  bool colour_file_marked = false;  // the colour file began with a UTF-8 byte order mark
};

struct OutputFile {
  bool enabled = false;  // created, and its stream attached
  platform::BulletinFile file;
  platform::OutStream stream;
  const char* path = nullptr;  // as the settings give it, for messages
};

// The bulletins by format (bulletin/formats.h).
using OutputSet = std::array<OutputFile, bulletin::kFormatCount>;

// The files a run holds: the settings file, the callers log and a file for each bulletin.
inline constexpr std::size_t kOwnFiles = 2 + bulletin::kFormatCount;

// Everything a run holds. Fixed in size: nothing is allocated.
struct RunState {
  RunResults results;
  OutputSet outputs;
  platform::InputStream log;  // the callers log
  platform::Console console;
  ScreenLayout layout;  // of the console's final screen
  // The settings file, the callers log and the bulletins' files.
  std::array<platform::FileIdentity, kOwnFiles> own_files{};
  std::size_t own_file_count = 0;
  // Large enough that reading costs few system calls; a larger one only costs resident memory.
  // The large buffers have no initializer: the run's state in static storage and a value-
  // initialized one start at zero, and an initializer would zero them again at the start.
  std::array<char, 1 << 18> log_buffer;
  std::array<char, 4096> settings_buffer{};
  std::array<char, 1024> colour_buffer{};
  analysis::ScanSpace scan_space;
};

// How make_bulletins ended: a read error in the log or the colour file writes no bulletin.
enum class MadeBulletins { kWritten, kLogUnread, kColourFileUnread };

// Scans the rest of the log, showing its progress on the console, reads the colour file (none:
// the default scheme) and writes every enabled bulletin.
MadeBulletins make_bulletins(RunResults& results, platform::InputStream& log,
                             analysis::ScanSpace& scan_space,
                             platform::InputStream* colour_file,
                             const bulletin::BulletinStreams& outputs, platform::Console& console,
                             ScreenLayout& layout, const RunOptions& options = {});

// The run on files with the command line's options, showing on the started console of state;
// state starts as a fresh RunState. The settings file is read from files. Returns the exit
// code; the console is finished.
int run_on(RunState& state, commit::FileSystem& files, const RunOptions& options);

// The whole program on the disk and standard output; returns the process's exit code.
int run_korven(int argc, char** argv);

}  // namespace korven::run
