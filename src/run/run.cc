#include "run/run.h"

#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "bulletin/cp437_text.h"
#include "bulletin/html_bulletin.h"
#include "colour/colour_file.h"
#include "commit/commit_journal.h"
#include "platform/file_descriptor.h"
#include "platform/interrupts.h"
#include "platform/system_conventions.h"
#include "run/progress_screen.h"
#include "run/run_screen.h"

namespace korven::run {

namespace {

// How a step of the run ended: the run goes on only after kGoOn.
enum class StepEnd { kGoOn, kNoCallersLog, kOpenFailed, kReadFailed, kUtf16, kNoReader };

struct StepResult {
  StepEnd end = StepEnd::kGoOn;
  std::string_view path;  // the file that could not be opened or read
  FileKind kind = FileKind::kInput;
  bool in_use = false;    // it is there, but another program holds it without sharing it
};

bool goes_on(const StepResult& result) { return result.end == StepEnd::kGoOn; }

StepResult open_failed(std::string_view path, FileKind kind) {
  return StepResult{StepEnd::kOpenFailed, path, kind};
}

StepResult input_open_failed(std::string_view path, const platform::InputStream& file) {
  return StepResult{StepEnd::kOpenFailed, path, FileKind::kInput,
                    platform::open_found_in_use(file)};
}

// Every bulletin of a run is committed in one transaction.
static_assert(bulletin::kFormatCount <= platform::kMaxBulletins);

void add_own_file(RunState& state, const platform::FileIdentity& identity) {
  if (identity.known && state.own_file_count < state.own_files.size()) {
    state.own_files[state.own_file_count++] = identity;
  }
}

std::span<const platform::FileIdentity> own_files_of(const RunState& state) {
  return {state.own_files.data(), state.own_file_count};
}

// Closes everything and returns the exit code: at a normal end the bulletins replace their
// paths, else none does; a bulletin that could not be written whole makes it 1.
int shut_down(RunState& state, commit::FileSystem& files, int exit_code) {
  close_input(state.log);
  const OutputFile* failed = nullptr;
  std::array<platform::BulletinFile*, bulletin::kFormatCount> enabled{};
  std::array<const OutputFile*, bulletin::kFormatCount> enabled_outputs{};
  std::size_t enabled_count = 0;
  for (OutputFile& output : state.outputs) {
    if (!output.enabled) continue;
    bool written = flush_out_stream(output.stream);
    if (!files.finish_bulletin(output.file)) written = false;
    if (!written && failed == nullptr) failed = &output;
    enabled_outputs[enabled_count] = &output;
    enabled[enabled_count++] = &output.file;
  }
  std::size_t first_failed = 0;
  WaitingLine waiting(state.console, state.layout,
                      std::span(enabled_outputs).first(enabled_count));
  commit::CommitOptions commit;
  commit.watcher = &waiting;
  if (exit_code == 0 && failed == nullptr &&
      !files.commit_bulletins(std::span(enabled).first(enabled_count), first_failed, commit)) {
    failed = enabled_outputs[first_failed];
  }
  if (exit_code == 0 && failed != nullptr) {
    waiting.keep_above_error();
    show_failure(state.console, state.layout, Failure::kWriting, failed->path, FileKind::kOutput);
    waiting.show_not_put_back();
    exit_code = 1;
  } else if (exit_code == 0) {
    waiting.show_written_in_place();
  }
  for (OutputFile& output : state.outputs) files.discard_bulletin(output.file);
  console_finish(state.console);
  return exit_code;
}

// A path holding a NUL byte cannot name any file: the system would open a shorter one.
bool usable_path(std::string_view path) {
  return path.find('\0') == std::string_view::npos;
}

int fail_open(RunState& state, commit::FileSystem& files, const StepResult& result,
              const dos::DosFileSystem* dos) {
  show_failure(state.console, state.layout, Failure::kOpening, result.path, result.kind);
  if (result.in_use) {
    show_in_use(state.console, state.layout, dos);
  } else if (dos != nullptr && usable_path(result.path)) {
    show_host_path(state.console, state.layout, result.path, *dos);
  }
  return shut_down(state, files, 1);
}

StepResult load_settings(RunState& state, commit::FileSystem& files, const char* path) {
  platform::InputStream file;
  if (!files.open_input(file, path, state.settings_buffer)) return input_open_failed(path, file);
  add_own_file(state, files.identity_of_input(file));
  // Notepad and other editors may put a byte order mark first.
  const platform::TextStart start = platform::skip_byte_order_mark(file);
  if (start == platform::TextStart::kUtf16) {
    close_input(file);
    return StepResult{StepEnd::kUtf16, path, FileKind::kInput};
  }
  const bool read = read_settings(file, state.results.settings, start);
  close_input(file);
  if (!read) return StepResult{StepEnd::kReadFailed, path, FileKind::kInput};
  if (state.results.settings.board_name_lacked) {
    show_lacked_line(state.console, state.layout, 0, path, 1);
  }
  return {};
}

StepResult open_callers_log(RunState& state, commit::FileSystem& files) {
  const FixedText<255>& path = state.results.settings.callers_log_path;
  if (names_no_file(path.view())) return StepResult{StepEnd::kNoCallersLog, {}, {}};
  if (!usable_path(path.view())) return open_failed(path.view(), FileKind::kInput);
  if (!files.open_input(state.log, path.c_str(), state.log_buffer)) {
    return input_open_failed(path.view(), state.log);
  }
  add_own_file(state, files.identity_of_input(state.log));
  return {};
}

// Where a format's bulletin goes, followed by a NUL: the settings file's line of its row, or the
// path the command line gave its option; a null data() for none.
std::string_view path_of(const bulletin::FormatRow& row, const RunSettings& settings,
                         const RunOptions& options) {
  switch (row.settings_path) {
    case bulletin::SettingsPath::kAnsi:
      return settings.ansi_bulletin_path.view();
    case bulletin::SettingsPath::kText:
      return settings.text_bulletin_path.view();
    case bulletin::SettingsPath::kRip:
      return settings.rip_bulletin_path.view();
    case bulletin::SettingsPath::kNone:
      break;
  }
  const char* given = options.format_paths[bulletin::index_of(row.format)];
  return given != nullptr ? std::string_view(given, std::strlen(given)) : std::string_view();
}

// What a killed run left beside this run's bulletins is put right before any is opened.
void recover_outputs(RunState& state, commit::FileSystem& files, const RunOptions& options) {
  bool recovered = false;
  for (const bulletin::FormatRow& row : bulletin::kFormats) {
    const char* path = path_of(row, state.results.settings, options).data();
    if (path != nullptr && !names_no_file(path) && files.recover_bulletins(path)) {
      recovered = true;
    }
  }
  if (recovered) show_recovered(state.console, state.layout);
}

// path is followed by a NUL.
StepResult open_output(RunState& state, commit::FileSystem& files, OutputFile& output,
                       std::string_view path,
                       std::span<const platform::BulletinFile* const> earlier) {
  if (names_no_file(path)) return {};
  output.path = path.data();
  commit::BulletinRefusal refusal{};
  // A bulletin never overwrites what the run reads: the files it holds (the settings file and
  // the callers log among them), and the colour file, also when that is not there yet.
  const std::array<const char*, 1> read_paths{colour::kColourFileName};
  const commit::GuardedFiles guarded{own_files_of(state), read_paths};
  if (!usable_path(path) ||
      !files.create_bulletin(output.file, path.data(), guarded, earlier,
                             refusal)) {
    if (refusal == commit::BulletinRefusal::kNoReader) {
      return StepResult{StepEnd::kNoReader, path, FileKind::kOutput};
    }
    return open_failed(path, FileKind::kOutput);
  }
  files.attach_bulletin_stream(output.file, output.stream);
  output.enabled = true;
  if (output.file.kind != platform::BulletinKind::kDevice) {
    add_own_file(state, output.file.target);
  }
  return {};
}

// Opens the bulletin of each format in the order of kFormats, each guarded against the earlier.
StepResult open_outputs(RunState& state, commit::FileSystem& files, const RunOptions& options) {
  std::array<const platform::BulletinFile*, bulletin::kFormatCount> earlier{};
  StepResult result;
  for (std::size_t index = 0; index < bulletin::kFormatCount && goes_on(result); ++index) {
    const bulletin::FormatRow& row = bulletin::kFormats[index];
    const std::string_view path = path_of(row, state.results.settings, options);
    if (path.data() != nullptr) {
      result = open_output(state, files, state.outputs[index], path,
                           std::span(earlier).first(index));
    }
    earlier[index] = &state.outputs[index].file;
  }
  return result;
}

// The colour file, or null for the default scheme: when it is not there, and also when it is
// one of the files this run holds, as a bulletin holds its file without sharing. Its byte order
// mark is skipped. A file that is there but cannot be opened, or is saved as UTF-16, ends the
// step (and gives null).
platform::InputStream* open_colour_file(RunState& state, commit::FileSystem& files,
                                        platform::InputStream& file, StepResult& result) {
  result = {};
  if (!files.open_input(file, colour::kColourFileName, state.colour_buffer)) {
    if (!platform::open_found_nothing(file)) {
      result = input_open_failed(colour::kColourFileName, file);
    }
    return nullptr;
  }
  if (platform::is_among(files.identity_of_input(file), own_files_of(state))) {
    close_input(file);
    return nullptr;
  }
  const platform::TextStart start = platform::skip_byte_order_mark(file);
  if (start == platform::TextStart::kUtf16) {
    close_input(file);
    result = StepResult{StepEnd::kUtf16, colour::kColourFileName, FileKind::kInput};
    return nullptr;
  }
  state.results.colour_file_marked = start == platform::TextStart::kUtf8Mark;
  return &file;
}

// The state of the run being made, for the interrupt handler (which is given nothing).
RunState* interrupted_run = nullptr;

// An interrupted run leaves no temporary behind and the terminal in its normal colours.
void clean_up_after_interrupt() {
  RunState* state = interrupted_run;
  if (state == nullptr) return;
  for (const OutputFile& output : state->outputs) remove_temporary_in_signal_handler(output.file);
  platform::remove_journal_in_signal_handler();
  console_reset_after_interrupt(state->console);
}

// The program's one run, in static storage: too large for a stack, and reached by the interrupt
// handler. The disk holds the run's commit journal.
RunState process_run;
ProgramStart program_start;
commit::DiskFileSystem process_disk;

}  // namespace

MadeBulletins make_bulletins(RunResults& results, platform::InputStream& log,
                             analysis::ScanSpace& scan_space,
                             platform::InputStream* colour_file,
                             const bulletin::BulletinStreams& outputs, platform::Console& console,
                             ScreenLayout& layout, const RunOptions& options) {
  const analysis::NodeList* nodes = options.nodes.count > 0 ? &options.nodes : nullptr;
  bool details_shown = false;
  bool nodes_shown = false;
  for (const bulletin::FormatRow& row : bulletin::kFormats) {
    const bool written = outputs.of[bulletin::index_of(row.format)] != nullptr;
    details_shown = details_shown || (row.shows_details && written);
    nodes_shown = nodes_shown || (row.shows_nodes && written);
  }
  const analysis::ScanChoices choices{skips_local_logons(results.settings), options.days, nodes,
                                      details_shown ? &results.details : nullptr, nodes_shown};
  ConsoleProgress progress(console,
                           place_block(console, layout, block::kProgress, kProgressRow, 1, 1));
  analysis::scan_callers_log(log, choices, results.tally, results.dates, progress,
                             scan_space);
  if (log.failed) return MadeBulletins::kLogUnread;
  if (colour_file == nullptr) {
    colour::install_default_colours(results.colours, results.texts);
  } else if (!colour::read_colour_file(*colour_file, colour::kColourCount, results.colours,
                                       results.texts)) {
    return MadeBulletins::kColourFileUnread;
  }
  const std::array<std::uint32_t, 2> lacked =
      bulletin::decode_bulletin_texts(results.texts, results.colour_file_marked);
  std::size_t index = 1;
  for (std::uint32_t line : lacked) {
    if (line != 0) show_lacked_line(console, layout, index++, colour::kColourFileName, line);
  }
  bulletin::write_bulletins({{&results.colours, &results.texts, &results.dates, &results.tally,
                              results.settings.board_name.view(),
                              details_shown ? &results.details : nullptr},
                             options.scale, nodes},
                            outputs);
  // The page shows the colours as given; the sysop hears when they are hard to read there.
  if (outputs.of[bulletin::index_of(bulletin::Format::kHtml)] != nullptr &&
      bulletin::low_contrast(results.colours, results.texts)) {
    show_contrast_notice(console, layout);
  }
  return MadeBulletins::kWritten;
}

int run_on(RunState& state, commit::FileSystem& settings_files,
           const RunOptions& options) {
  commit::FileSystem& files =
      options.board_files != nullptr ? *options.board_files : settings_files;
  show_banner(state.console);
  StepResult result = load_settings(state, settings_files, options.settings_path);
  // The settings file is a host path; the paths it gives are the board's.
  const dos::DosFileSystem* dos = goes_on(result) ? options.dos : nullptr;
  if (goes_on(result)) recover_outputs(state, files, options);
  if (goes_on(result)) result = open_callers_log(state, files);
  if (goes_on(result)) {
    analysis::read_log_header(state.log, state.results.dates);
    result = open_outputs(state, files, options);
  }
  switch (result.end) {
    case StepEnd::kNoCallersLog:
      return shut_down(state, files, 1);
    case StepEnd::kOpenFailed:
      return fail_open(state, files, result, dos);
    case StepEnd::kReadFailed:
      show_failure(state.console, state.layout, Failure::kReading, result.path, result.kind);
      return shut_down(state, files, 1);
    case StepEnd::kUtf16:
      show_utf16_refusal(state.console, state.layout, result.path);
      return shut_down(state, files, 1);
    case StepEnd::kNoReader:
      show_no_reader_refusal(state.console, state.layout, result.path);
      return shut_down(state, files, 1);
    case StepEnd::kGoOn:
      break;
  }
  bulletin::BulletinStreams streams;
  for (std::size_t index = 0; index < bulletin::kFormatCount; ++index) {
    if (state.outputs[index].enabled) streams.of[index] = &state.outputs[index].stream;
  }
  platform::InputStream colour_file;
  platform::InputStream* colours = open_colour_file(state, files, colour_file, result);
  if (result.end == StepEnd::kOpenFailed) {
    return fail_open(state, files, result, dos);
  }
  if (result.end == StepEnd::kUtf16) {
    show_utf16_refusal(state.console, state.layout, result.path);
    return shut_down(state, files, 1);
  }
  const MadeBulletins made =
      make_bulletins(state.results, state.log, state.scan_space, colours, streams, state.console,
                     state.layout, options);
  close_input(colour_file);
  if (made != MadeBulletins::kWritten) {
    const std::string_view unread = made == MadeBulletins::kLogUnread
                                        ? state.results.settings.callers_log_path.view()
                                        : std::string_view(colour::kColourFileName);
    show_failure(state.console, state.layout, Failure::kReading, unread, FileKind::kInput);
    return shut_down(state, files, 1);
  }
  return shut_down(state, files, 0);
}

int run_korven(int argc, char** argv) {
  int exit_code = 0;
  if (!start_program(argc, argv, process_disk, program_start, exit_code)) return exit_code;
  interrupted_run = &process_run;
  process_disk.journal_commits();
  platform::catch_interrupts(clean_up_after_interrupt);
  console_start(process_run.console, platform::kStandardOutput);
  return run_on(process_run, process_disk, program_start.options);
}

}  // namespace korven::run
