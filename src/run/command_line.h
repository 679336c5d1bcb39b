// The command line: korven [OPTION]... [SETTINGS [ANY]...], read the way GNU tools read theirs
// (long options may be shortened to any unique prefix, "--opt=VALUE" or "--opt VALUE", "-CDIR"
// or "-C DIR"), except that options end at the first other argument, as they always did.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/chart.h"
#include "analysis/day_window.h"
#include "analysis/node_filter.h"
#include "bulletin/formats.h"
#include "dos/dos_path.h"
#include "platform/fixed_text.h"
#include "platform/system_conventions.h"
#include "run/settings.h"

namespace korven::commit {
class FileSystem;
}  // namespace korven::commit
namespace korven::dos {
class DosFileSystem;
}  // namespace korven::dos

namespace korven::run {

enum class CommandAction {
  kRun,
  kShowHelp,     // kUsageText on standard output, exit 0
  kShowVersion,  // version_text() on standard output, exit 0
  kError,        // error_line on standard error, exit 1
};

inline constexpr std::size_t kMaxDirectoryChanges = 16;

// What the run is given: the command line's part of it, which start_program completes.
struct RunOptions {
  const char* settings_path = kDefaultSettingsPath;  // a host path, never mapped
  std::uint32_t days = 0;  // 0: the whole log, else only its last days (--days)
  // Callers per chart cell (--scale N, 1 to analysis::kMaxStep), or analysis::kFittedStep
  // (--scale auto).
  std::uint32_t scale = analysis::kDefaultStep;
  analysis::NodeList nodes;  // --node; count 0 for every node
  // The paths the command line gives a format (its row's option, as --html); null for none.
  std::array<const char*, bulletin::kFormatCount> format_paths{};
  // Where the callers log, the bulletins and KORVEN.COL are opened; null: where the settings
  // file is read from.
  commit::FileSystem* board_files = nullptr;
  // When board_files are DOS paths on drives: how the last path was mapped, for the final
  // screen of a path that cannot be opened.
  const dos::DosFileSystem* dos = nullptr;
};

// Every text points into argv (the tail of one of its arguments), so each ends with a NUL and
// lives as long as the process.
struct CommandLine {
  CommandAction action = CommandAction::kRun;
  FixedText<300> error_line;  // for kError: one line, without its line end
  // -C folders in order; each is entered from the one before, as make and git do.
  std::array<const char*, kMaxDirectoryChanges> directories{};
  std::size_t directory_count = 0;
  std::array<const char*, dos::kDriveCount> drive_folders{};  // --drive X:=DIR by letter A to Z, null if not given
  const char* dosbox_file = nullptr;            // --dosbox FILE, null if not given
  // The settings file (kDefaultSettingsPath when none is given), --days (1 to
  // analysis::kMaxDays) and the paths of the formats' options, for the run as they are.
  RunOptions options;
};

// Reads the arguments after argv[0]. The first --help (or -h, or on Windows "/?"), --version or
// fault met ends the reading, so "korven --help --nonsense" shows the help. A later --drive of
// the same letter, --dosbox, --days, --node, --scale or a format's option replaces the earlier.
CommandLine parse_command_line(int argc, const char* const* argv,
                               platform::SystemKind system = platform::this_system());

// Every drive given by --drive; the run applies these after the mounts of --dosbox, so the
// command line has the last word on a drive.
bool any_drive_given(const CommandLine& command_line);

// What --help writes before usage_examples (run/usage_examples.h), its last line ended.
extern const std::string_view kUsageText;

// What --version writes: "korven " and the version, then a line end.
FixedText<64> version_text(std::string_view version);

}  // namespace korven::run
