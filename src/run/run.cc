#include "run/run.h"

#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "analysis/chart.h"
#include "bulletin/boxed_bulletin.h"
#include "bulletin/rip_bulletin.h"
#include "colour/rip_colours.h"
#include "platform/file_descriptor.h"
#include "platform/interrupts.h"

namespace korven::run {

namespace {

constexpr int kBannerColour = 12;  // light red
constexpr int kRunColour = 9;      // light blue
constexpr int kErrorRow = 7;

enum class FileKind { kOutput = 0, kInput = 1 };
enum class Failure { kOpening, kWriting };

// How a step of the run ended: the run goes on only after kGoOn.
enum class StepEnd { kGoOn, kNoCallersLog, kOpenFailed };

struct StepResult {
  StepEnd end = StepEnd::kGoOn;
  std::string_view path;  // the file that could not be opened
  FileKind kind = FileKind::kInput;
};

bool goes_on(const StepResult& result) { return result.end == StepEnd::kGoOn; }

StepResult open_failed(std::string_view path, FileKind kind) {
  return StepResult{StepEnd::kOpenFailed, path, kind};
}

std::array<OutputFile*, 3> outputs_in_order(OutputSet& outputs) {
  return {&outputs.ansi, &outputs.text, &outputs.rip};
}

// Every bulletin of a run is committed in one transaction.
static_assert(std::tuple_size_v<decltype(outputs_in_order(std::declval<OutputSet&>()))> <=
              platform::kMaxBulletins);

void hold(RunState& state, const platform::FileIdentity& identity) {
  if (identity.known && state.held_count < state.held.size()) {
    state.held[state.held_count++] = identity;
  }
}

std::span<const platform::FileIdentity> held_files(const RunState& state) {
  return {state.held.data(), state.held_count};
}

// Writes data on the console with its control bytes shown as '?', a piece at a time.
void write_sanitized(platform::Console& console, std::string_view data) {
  std::array<char, 256> shown{};
  while (!data.empty()) {
    std::string_view piece = data.substr(0, shown.size());
    console_write(console, platform::sanitize_for_console(piece, shown));
    data.remove_prefix(piece.size());
  }
}

// Clears row 7 and puts the cursor where a line of visible characters is centred on it.
void start_error_row(platform::Console& console, std::size_t visible) {
  long column = 40 - static_cast<long>(visible / 2);
  console_move(console, 1, kErrorRow);
  console_clear_to_end_of_row(console);
  if (column >= 1) console_move(console, static_cast<int>(column), kErrorRow);
}

// The error line on row 7, centred: the visible text is the path, the kind word and 41 more.
void show_failure(platform::Console& console, Failure failure, std::string_view path,
                  FileKind kind) {
  std::string_view verb = failure == Failure::kOpening ? "Opening" : "Writing";
  std::string_view word = kind == FileKind::kInput ? "Input" : "Output";
  start_error_row(console, path.size() + word.size() + 41);
  console_write(console, "\aError ");
  console_write(console, verb);
  console_write(console, " ");
  write_sanitized(console, path);
  console_write(console, " file for ");
  console_write(console, word);
  console_write(console, " ...... Aborting!\a");
}

// While the commit waits for a bulletin that another program (a caller reading it) holds open,
// row 7 says which one. The line stays, so that the screen of a run that waited says so; the
// error line takes its place when the wait was in vain.
class WaitingLine final : public platform::CommitWatcher {
 public:
  WaitingLine(platform::Console& console, std::span<const OutputFile* const> outputs)
      : console_(console), outputs_(outputs) {}

  void waiting_for(std::size_t index) override {
    constexpr std::string_view kBefore = "Waiting for ";
    constexpr std::string_view kAfter = ", which another program has open";
    const std::string_view path = outputs_[index]->path;
    start_error_row(console_, kBefore.size() + path.size() + kAfter.size());
    console_write(console_, kBefore);
    write_sanitized(console_, path);
    console_write(console_, kAfter);
    console_flush(console_);
  }

 private:
  platform::Console& console_;
  std::span<const OutputFile* const> outputs_;
};

// Closes everything and returns the exit code: at a normal end the bulletins replace their
// paths, else none does; a bulletin that could not be written whole makes it 1.
int shut_down(RunState& state, platform::FileSystem& files, int exit_code) {
  close_input(state.log);
  std::array<OutputFile*, 3> outputs = outputs_in_order(state.outputs);
  const OutputFile* failed = nullptr;
  std::array<platform::BulletinFile*, 3> enabled{};
  std::array<const OutputFile*, 3> enabled_outputs{};
  std::size_t enabled_count = 0;
  for (OutputFile* output : outputs) {
    if (!output->enabled) continue;
    bool written = flush_out_stream(output->stream);
    if (!files.finish_bulletin(output->file)) written = false;
    if (!written && failed == nullptr) failed = output;
    enabled_outputs[enabled_count] = output;
    enabled[enabled_count++] = &output->file;
  }
  std::size_t first_failed = 0;
  WaitingLine waiting(state.console, std::span(enabled_outputs).first(enabled_count));
  platform::CommitOptions commit;
  commit.watcher = &waiting;
  if (exit_code == 0 && failed == nullptr &&
      !files.commit_bulletins(std::span(enabled).first(enabled_count), first_failed, commit)) {
    failed = enabled_outputs[first_failed];
  }
  if (exit_code == 0 && failed != nullptr) {
    show_failure(state.console, Failure::kWriting, failed->path, FileKind::kOutput);
    exit_code = 1;
  }
  for (OutputFile* output : outputs) files.discard_bulletin(output->file);
  console_finish(state.console);
  return exit_code;
}

int fail_open(RunState& state, platform::FileSystem& files, std::string_view path,
              FileKind kind) {
  show_failure(state.console, Failure::kOpening, path, kind);
  return shut_down(state, files, 1);
}

// A path holding a NUL byte cannot name any file: the system would open a shorter one.
bool usable_path(std::string_view path) {
  return path.find('\0') == std::string_view::npos;
}

void show_banner(platform::Console& console) {
  console_clear(console);
  console_set_colour(console, kBannerColour);
  console_move(console, 29, 1);
  console_write(console, "Qyx Software Presents!");
  console_move(console, 18, 2);
  console_write(console, "KORVEN, Bulletin Creator for Spitfire BBS's");
  console_move(console, 18, 3);
  console_write(console, std::string_view("--------------------------------------------", 44));
  console_move(console, 34, 4);
  console_write(console, "Version " KORVEN_VERSION_TEXT);
  console_set_colour(console, kRunColour);
  console_flush(console);
}

StepResult load_settings(RunState& state, platform::FileSystem& files, const char* path) {
  platform::InputStream file;
  if (!files.open_input(file, path, state.settings_buffer)) {
    return open_failed(path, FileKind::kInput);
  }
  hold(state, files.identity_of_input(file));
  read_settings(file, state.results.settings);
  close_input(file);
  return {};
}

StepResult open_callers_log(RunState& state, platform::FileSystem& files) {
  const FixedText<255>& path = state.results.settings.callers_log_path;
  if (names_no_file(path.view())) return StepResult{StepEnd::kNoCallersLog, {}, {}};
  if (!usable_path(path.view()) ||
      !files.open_input(state.log, path.c_str(), state.log_buffer)) {
    return open_failed(path.view(), FileKind::kInput);
  }
  hold(state, files.identity_of_input(state.log));
  return {};
}

StepResult open_output(RunState& state, platform::FileSystem& files, OutputFile& output,
                       const FixedText<255>& path,
                       std::span<const platform::BulletinFile* const> earlier) {
  if (names_no_file(path.view())) return {};
  output.path = path.c_str();
  platform::BulletinRefusal refusal{};
  // A bulletin never overwrites what the run reads: the files it holds (the settings file and
  // the callers log among them), and the colour file, also when that is not there yet.
  const std::array<const char*, 1> read_paths{colour::kColourFileName};
  const platform::GuardedFiles guarded{held_files(state), read_paths};
  if (!usable_path(path.view()) ||
      !files.create_bulletin(output.file, path.c_str(), guarded, earlier,
                             refusal)) {
    return open_failed(path.view(), FileKind::kOutput);
  }
  files.attach_bulletin_stream(output.file, output.stream);
  output.enabled = true;
  if (output.file.kind != platform::BulletinKind::kDevice) hold(state, output.file.target);
  return {};
}

StepResult open_outputs(RunState& state, platform::FileSystem& files) {
  const RunSettings& settings = state.results.settings;
  OutputSet& outputs = state.outputs;
  std::array<const platform::BulletinFile*, 2> earlier{&outputs.ansi.file, &outputs.text.file};
  StepResult result = open_output(state, files, outputs.ansi, settings.ansi_bulletin_path, {});
  if (goes_on(result)) {
    result = open_output(state, files, outputs.text, settings.text_bulletin_path,
                         std::span(earlier).first(1));
  }
  if (goes_on(result)) {
    result = open_output(state, files, outputs.rip, settings.rip_bulletin_path, earlier);
  }
  return result;
}

// The colour file, or null for the default scheme: also when it is one of the files this run
// holds, as a bulletin holds its file without sharing.
platform::InputStream* open_colour_file(RunState& state, platform::FileSystem& files,
                                        platform::InputStream& file) {
  if (!files.open_input(file, colour::kColourFileName, state.colour_buffer)) {
    return nullptr;
  }
  if (platform::is_among(files.identity_of_input(file), held_files(state))) {
    close_input(file);
    return nullptr;
  }
  return &file;
}

// The state of the run being made, for the interrupt handler.
RunState* interrupted_run = nullptr;

// An interrupted run leaves no temporary behind and the terminal in its normal colours.
void clean_up_after_interrupt() {
  RunState* state = interrupted_run;
  if (state == nullptr) return;
  for (OutputFile* output : outputs_in_order(state->outputs)) {
    remove_temporary_in_signal_handler(output->file);
  }
  console_reset_after_interrupt(state->console);
}

RunState process_run;
ProgramStart program_start;

}  // namespace

void make_bulletins(RunResults& results, platform::InputStream& log,
                    platform::InputStream* colour_file, const BulletinStreams& outputs,
                    platform::Console& console, const RunOptions& options) {
  const analysis::ScanChoices choices{skips_local_logons(results.settings), options.days};
  analysis::scan_callers_log(log, choices, results.tally, results.dates, console);
  const std::uint32_t largest_count = analysis::build_chart_grid(results.tally, results.grid);
  if (colour_file != nullptr) {
    colour::read_colour_file(*colour_file, colour::kColourCount, results.colours, results.texts);
  } else {
    colour::install_default_colours(results.colours, results.texts);
  }
  results.scale_top = analysis::fix_scale_top(largest_count);
  const std::string_view board_name = results.settings.board_name.view();
  analysis::centre_total_line(results.tally.total, board_name, results.padding);

  bulletin::BulletinInputs inputs;
  inputs.colours = &results.colours;
  inputs.texts = &results.texts;
  inputs.dates = &results.dates;
  inputs.tally = &results.tally;
  inputs.board_name = board_name;
  inputs.padding = &results.padding;
  inputs.scale_top = results.scale_top;
  inputs.grid = &results.grid;
  if (outputs.ansi != nullptr) bulletin::write_ansi_bulletin(*outputs.ansi, inputs);
  if (outputs.text != nullptr) bulletin::write_text_bulletin(*outputs.text, inputs);
  if (outputs.rip != nullptr) {
    colour::ColourTable rip_colours = results.colours;
    colour::convert_colours_to_rip(rip_colours, colour::kColourCount);
    inputs.colours = &rip_colours;
    bulletin::write_rip_bulletin(*outputs.rip, inputs);
  }
}

int run_on(RunState& state, platform::FileSystem& settings_files,
           const RunOptions& options) {
  platform::FileSystem& files =
      options.board_files != nullptr ? *options.board_files : settings_files;
  show_banner(state.console);
  StepResult result = load_settings(state, settings_files, options.settings_path);
  if (goes_on(result)) result = open_callers_log(state, files);
  if (goes_on(result)) {
    analysis::read_log_header(state.log, state.results.dates);
    result = open_outputs(state, files);
  }
  switch (result.end) {
    case StepEnd::kNoCallersLog:
      return shut_down(state, files, 1);
    case StepEnd::kOpenFailed:
      return fail_open(state, files, result.path, result.kind);
    case StepEnd::kGoOn:
      break;
  }
  OutputSet& outputs = state.outputs;
  BulletinStreams streams;
  if (outputs.ansi.enabled) streams.ansi = &outputs.ansi.stream;
  if (outputs.text.enabled) streams.text = &outputs.text.stream;
  if (outputs.rip.enabled) streams.rip = &outputs.rip.stream;
  platform::InputStream colour_file;
  platform::InputStream* colours = open_colour_file(state, files, colour_file);
  make_bulletins(state.results, state.log, colours, streams, state.console, options);
  close_input(colour_file);
  return shut_down(state, files, 0);
}

int run_korven(int argc, char** argv) {
  int exit_code = 0;
  if (!start_program(argc, argv, platform::disk_file_system(), program_start, exit_code)) {
    return exit_code;
  }
  interrupted_run = &process_run;
  platform::catch_interrupts(clean_up_after_interrupt);
  console_start(process_run.console, platform::kStandardOutput);
  return run_on(process_run, platform::disk_file_system(), program_start.options);
}

}  // namespace korven::run
