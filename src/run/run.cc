#include "run/run.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "analysis/chart.h"
#include "bulletin/boxed_bulletin.h"
#include "bulletin/rip_bulletin.h"
#include "colour/rip_colours.h"
#include "platform/bulletin_file.h"

#ifndef KORVEN_VERSION_TEXT
#define KORVEN_VERSION_TEXT "2.00"
#endif

namespace korven::run {

namespace {

constexpr int kBannerColour = 12;  // light red
constexpr int kRunColour = 9;      // light blue
constexpr int kErrorRow = 7;

enum class FileKind { kOutput = 0, kInput = 1 };
enum class Failure { kOpening, kWriting };

struct OutputFile {
  bool enabled = false;
  platform::BulletinFile file;
  platform::OutStream stream;
  const char* path = nullptr;  // as the settings give it, for messages
};

struct OutputSet {
  OutputFile ansi;
  OutputFile text;
  OutputFile rip;
};

struct CallersLogInput {
  platform::InputStream stream;
};

// The process-wide state of the run. Everything is fixed in size: nothing is allocated.
struct RunState {
  RunRecords records;
  OutputSet outputs;
  CallersLogInput log;
  platform::Console console;
  std::array<platform::FileIdentity, 4> held{};  // the callers log and the bulletins' files
  std::size_t held_count = 0;
};

RunState run_state;
// Large enough that reading costs few system calls; a larger one only costs resident memory.
std::array<char, 1 << 18> log_buffer;
std::array<char, 4096> settings_buffer;

std::array<OutputFile*, 3> outputs_in_order() {
  return {&run_state.outputs.ansi, &run_state.outputs.text, &run_state.outputs.rip};
}

void hold(const platform::FileIdentity& identity) {
  if (identity.known && run_state.held_count < run_state.held.size()) {
    run_state.held[run_state.held_count++] = identity;
  }
}

std::span<const platform::FileIdentity> held_files() {
  return {run_state.held.data(), run_state.held_count};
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

// The error line on row 7, centred: the visible text is the path, the kind word and 41 more.
void show_failure(Failure failure, std::string_view path, FileKind kind) {
  platform::Console& console = run_state.console;
  std::string_view verb = failure == Failure::kOpening ? "Opening" : "Writing";
  std::string_view word = kind == FileKind::kInput ? "Input" : "Output";
  std::size_t visible = path.size() + word.size() + 41;
  long column = 40 - static_cast<long>(visible / 2);
  console_move(console, 1, kErrorRow);
  console_clear_to_end_of_row(console);
  if (column >= 1) console_move(console, static_cast<int>(column), kErrorRow);
  console_write(console, "\aError ");
  console_write(console, verb);
  console_write(console, " ");
  write_sanitized(console, path);
  console_write(console, " file for ");
  console_write(console, word);
  console_write(console, " ...... Aborting!\a");
}

// Closes everything; at a normal end the bulletins replace their paths, else none does.
[[noreturn]] void shut_down(int exit_code) {
  close_input(run_state.log.stream);
  std::array<OutputFile*, 3> outputs = outputs_in_order();
  const OutputFile* failed = nullptr;
  for (OutputFile* output : outputs) {
    if (!output->enabled) continue;
    bool written = flush_out_stream(output->stream);
    if (!finish_bulletin_file(output->file)) written = false;
    if (!written && failed == nullptr) failed = output;
  }
  if (exit_code == 0 && failed == nullptr) {
    for (OutputFile* output : outputs) {
      if (output->enabled && !commit_bulletin_file(output->file) && failed == nullptr) {
        failed = output;
      }
    }
  }
  if (exit_code == 0 && failed != nullptr) {
    show_failure(Failure::kWriting, failed->path, FileKind::kOutput);
    exit_code = 1;
  }
  for (OutputFile* output : outputs) discard_bulletin_file(output->file);
  console_finish(run_state.console);
  std::exit(exit_code);
}

[[noreturn]] void fail_open(std::string_view path, FileKind kind) {
  show_failure(Failure::kOpening, path, kind);
  shut_down(1);
}

// A path holding a NUL byte cannot name any file: the system would open a shorter one.
bool usable_path(std::string_view path) {
  return path.find('\0') == std::string_view::npos;
}

void show_banner() {
  platform::Console& console = run_state.console;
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

void load_settings(int argc, char** argv) {
  const char* path = settings_path(argc, argv);
  platform::InputStream file;
  if (!open_input_file(file, path, settings_buffer)) fail_open(path, FileKind::kInput);
  read_settings(file, run_state.records.settings);
  close_input(file);
}

void open_callers_log() {
  const FixedText<255>& path = run_state.records.settings.callers_log_path;
  if (names_no_file(path.view())) shut_down(1);
  if (!usable_path(path.view()) ||
      !open_input_file(run_state.log.stream, path.c_str(), log_buffer)) {
    fail_open(path.view(), FileKind::kInput);
  }
  hold(platform::identity_of_fd(run_state.log.stream.fd));
}

void open_output(OutputFile& output, const FixedText<255>& path,
                 std::span<const platform::BulletinFile* const> earlier) {
  if (names_no_file(path.view())) return;
  output.path = path.c_str();
  if (!usable_path(path.view()) ||
      create_bulletin_file(output.file, path.c_str(), held_files(), earlier) !=
          platform::BulletinRefusal::kOpened) {
    fail_open(path.view(), FileKind::kOutput);
  }
  attach_out_stream(output.stream, output.file.fd);
  output.enabled = true;
  if (output.file.kind == platform::BulletinKind::kFile) hold(output.file.target);
}

void open_outputs() {
  const RunSettings& settings = run_state.records.settings;
  OutputSet& outputs = run_state.outputs;
  std::array<const platform::BulletinFile*, 2> earlier{&outputs.ansi.file, &outputs.text.file};
  open_output(outputs.ansi, settings.ansi_bulletin_path, {});
  open_output(outputs.text, settings.text_bulletin_path, std::span(earlier).first(1));
  open_output(outputs.rip, settings.rip_bulletin_path, earlier);
}

// An interrupted run leaves no temporary behind and the terminal in its normal colours.
extern "C" void stop_on_signal(int signal_number) {
  for (OutputFile* output : outputs_in_order()) {
    remove_temporary_in_signal_handler(output->file);
  }
  if (run_state.console.mode == platform::ConsoleMode::kTerminal) {
    constexpr char kReset[] = "\x1B[0m\r\n";
    ssize_t ignored = write(run_state.console.fd, kReset, sizeof kReset - 1);
    static_cast<void>(ignored);
  }
  _exit(128 + signal_number);
}

void catch_signals() {
  struct sigaction action {};
  action.sa_handler = stop_on_signal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a closed pipe is a write error, reported like any other
}

}  // namespace

void make_bulletins(RunRecords& records, platform::InputStream& log,
                    const BulletinStreams& outputs,
                    std::span<const platform::FileIdentity> held, platform::Console& console) {
  analysis::scan_callers_log(log, skips_local_logons(records.settings), records.tally,
                             records.dates, console);
  std::uint32_t largest_count = analysis::build_chart_grid(records.tally, records.grid);
  colour::load_colour_file(colour::kColourFileName, colour::kColourCount, held, records.colours,
                           records.texts);
  write_bulletins(records, largest_count, outputs);
}

void write_bulletins(RunRecords& records, std::uint32_t largest_count,
                     const BulletinStreams& outputs) {
  records.scale_top = analysis::fix_scale_top(largest_count);
  const std::string_view board_name = records.settings.board_name.view();
  analysis::centre_total_line(records.tally.total, board_name, records.padding);
  bulletin::BulletinInputs inputs;
  inputs.colours = &records.colours;
  inputs.texts = &records.texts;
  inputs.dates = &records.dates;
  inputs.tally = &records.tally;
  inputs.board_name = board_name;
  inputs.padding = &records.padding;
  inputs.scale_top = records.scale_top;
  inputs.grid = &records.grid;
  if (outputs.ansi != nullptr) bulletin::write_ansi_bulletin(*outputs.ansi, inputs);
  if (outputs.text != nullptr) bulletin::write_text_bulletin(*outputs.text, inputs);
  if (outputs.rip != nullptr) {
    colour::convert_colours_to_rip(records.colours, colour::kColourCount);
    bulletin::write_rip_bulletin(*outputs.rip, inputs);
  }
}

void run_korven(int argc, char** argv) {
  catch_signals();
  console_start(run_state.console, STDOUT_FILENO);
  show_banner();
  load_settings(argc, argv);
  open_callers_log();
  analysis::read_log_header(run_state.log.stream, run_state.records.dates);
  open_outputs();
  OutputSet& outputs = run_state.outputs;
  BulletinStreams streams;
  if (outputs.ansi.enabled) streams.ansi = &outputs.ansi.stream;
  if (outputs.text.enabled) streams.text = &outputs.text.stream;
  if (outputs.rip.enabled) streams.rip = &outputs.rip.stream;
  make_bulletins(run_state.records, run_state.log.stream, streams, held_files(),
                 run_state.console);
  shut_down(0);
}

}  // namespace korven::run
