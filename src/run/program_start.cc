/*
 * Does what comes before a run: parses the command line, answers help, version and faults, enters
 * the asked folders and fills the drive table. The steps hand their results on through the
 * caller's ProgramStart, and the first that fails writes its reason on standard error and ends the
 * start with false. Their order matters: the current folder is changed before paths are opened,
 * and drives given on the command line are mapped after those of the configuration file so that
 * they win.
 */
#include "run/program_start.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>

#include "dos/dosbox_file.h"
#include "platform/console.h"
#include "platform/file_descriptor.h"
#include "platform/message_line.h"
#include "platform/system_error.h"
#include "platform/working_directory.h"
#include "run/command_line.h"
#include "run/usage_examples.h"

namespace korven::run {

namespace {

std::string_view text_of(const char* text) { return {text, std::strlen(text)}; }

// Writes the parts as one line on standard error, cut to fit, its control bytes shown as '?' as
// on the console, its paths with their letters; the line end always comes.
void tell_error(std::initializer_list<std::string_view> parts) {
  // The span only points at the list's own array, which lives until the caller's full expression
  // ends, so the parts must be written before this returns and never be kept.
  platform::write_message_line(platform::kStandardError,
                               std::span<const std::string_view>(parts.begin(), parts.size()));
}

// The system's reason for the last failure, or fallback when it gave none.
std::string_view reason_or(const FixedText<200>& reason, std::string_view fallback) {
  return reason.empty() ? fallback : reason.view();
}

// Enters the folders in the order given, so a relative one counts from the folder before it: "a"
// then "b" ends in a/b. At a failure the folders already entered stay entered.
bool enter_directories(const CommandLine& command_line) {
  for (std::size_t at = 0; at < command_line.directory_count; ++at) {
    const char* folder = command_line.directories[at];
    platform::SystemReason failure;
    if (!platform::change_directory(folder, failure)) {
      const FixedText<200> reason = platform::reason_text(failure);
      tell_error({"korven: cannot change to directory '", text_of(folder), "': ",
                  reason_or(reason, "cannot be entered")});
      return false;
    }
  }
  return true;
}

// True for a folder alone; a regular file or a path of another kind gives false. The size is there
// because file_kind asks for it, and is not used.
bool is_folder(commit::FileSystem& disk, const char* path) {
  std::uint64_t size = 0;
  return disk.file_kind(path, size) == platform::HostFileKind::kFolder;
}

// The lines about a DOSBox configuration, on standard error.
class StandardErrorMessages final : public dos::DosboxMessages {
 public:
  void tell(std::initializer_list<std::string_view> parts) override { tell_error(parts); }
};

// A null entry is a drive that was not given, and keeps whatever the configuration mounted. At a
// failure the drives before it stay mapped, which does not matter to a caller that gives up the
// run.
bool map_given_drives(const CommandLine& command_line, commit::FileSystem& disk,
                      dos::DriveTable& drives) {
  for (std::size_t index = 0; index < command_line.drive_folders.size(); ++index) {
    const char* folder = command_line.drive_folders[index];
    if (folder == nullptr) continue;
    // The index stands for the letter: 0 is 'A', 3 is 'D'. The messages view this single character
    // with a length of 1, as no null byte follows it.
    const char letter = static_cast<char>('A' + index);
    // Asked before mapping, so that a folder that is not there gets its own message and leaves the
    // table as it was.
    if (!is_folder(disk, folder)) {
      tell_error({"korven: the folder of drive ", std::string_view(&letter, 1), ": is not a "
                  "folder that is there: '", text_of(folder), "'"});
      return false;
    }
    if (!dos::map_drive(drives, letter, text_of(folder))) {
      tell_error({"korven: the folder of drive ", std::string_view(&letter, 1),
                  ": is too long: '", text_of(folder), "'"});
      return false;
    }
  }
  return true;
}

}  // namespace

bool start_program(int argc, const char* const* argv, commit::FileSystem& disk,
                   ProgramStart& start, int& exit_code) {
  // Failure is the default: the returns below that set nothing end the program with 1.
  exit_code = 1;
  const CommandLine command_line = parse_command_line(argc, argv);
  switch (command_line.action) {
    case CommandAction::kError:
      tell_error({command_line.error_line.view()});
      return false;
    case CommandAction::kShowHelp:
      // Help counts as given only when both texts were written; if the usage text fails, the
      // examples are not tried and the program ends with 1.
      exit_code = platform::write_lines(platform::kStandardOutput, kUsageText) &&
                          platform::write_lines(platform::kStandardOutput,
                                                usage_examples(platform::this_system()))
                      ? 0
                      : 1;
      return false;
    case CommandAction::kShowVersion:
      exit_code = platform::write_lines(platform::kStandardOutput,
                                        version_text(KORVEN_VERSION_TEXT).view())
                      ? 0
                      : 1;
      return false;
    case CommandAction::kRun:
      break;
  }
  if (!enter_directories(command_line)) return false;
  if (command_line.dosbox_file != nullptr) {
    // HOME may be unset, and text_of must not get null because it calls strlen; an empty view is
    // passed instead.
    const char* home = std::getenv("HOME");
    StandardErrorMessages messages;
    if (!dos::read_dosbox_file(command_line.dosbox_file,
                               home != nullptr ? text_of(home) : std::string_view{}, disk,
                               start.dosbox, start.drives, messages)) {
      return false;
    }
  }
  if (!map_given_drives(command_line, disk, start.drives)) return false;

  RunOptions& options = start.options;
  // Replaces all the options at once, so it has to come before board_files and dos are set below,
  // or it would overwrite them.
  options = command_line.options;
  // Asked for DOS paths, the run never takes them as host paths, even when no mount was found:
  // a drive that is not mapped then cannot be opened.
  if (command_line.dosbox_file != nullptr || any_drive_given(command_line)) {
    start.dos = dos::DosFileSystem(disk, start.drives);
    // Both pointers lead into start itself, so start must stay where it is and outlive the run
    // that uses these options.
    options.board_files = &start.dos;
    options.dos = &start.dos;
  }
  exit_code = 0;
  return true;
}

}  // namespace korven::run
