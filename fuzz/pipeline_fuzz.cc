// The whole run from its three inputs to its three bulletins, in memory. Input: the settings
// file, the callers log and the colour file, separated by \x1E bytes; with fewer than two
// separators there is no colour file and the defaults apply. Every bulletin must be written
// completely, in DOS text mode.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "analysis/chart.h"
#include "analysis/log_scanner.h"
#include "colour/colour_file.h"
#include "fuzz/fuzz_checks.h"
#include "platform/console.h"
#include "platform/out_stream.h"
#include "platform/text_input.h"
#include "run/run.h"
#include "run/settings.h"

namespace {

using namespace korven;

constexpr char kSeparator = '\x1E';

// The three inputs and how many of them the input names: a missing colour file is not an empty
// one.
struct Inputs {
  std::array<std::span<const char>, 3> files;
  std::size_t named = 1;
};

Inputs split(std::span<const char> input) {
  Inputs inputs;
  std::string_view rest(input.data(), input.size());
  for (std::size_t part = 0;; ++part) {
    std::size_t end = part < 2 ? rest.find(kSeparator) : std::string_view::npos;
    std::string_view text = rest.substr(0, end);
    inputs.files[part] = std::span<const char>(text.data(), text.size());
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
    ++inputs.named;
  }
  return inputs;
}

// Each bulletin holds at most a few kilobytes plus a 256-byte header and footer.
constexpr std::size_t kBulletinRoom = 1 << 20;
std::array<char, kBulletinRoom> ansi_bytes;
std::array<char, kBulletinRoom> text_bytes;
std::array<char, kBulletinRoom> rip_bytes;
platform::OutStream ansi_out;
platform::OutStream text_out;
platform::OutStream rip_out;
std::array<char, 4096> read_buffer;

void check_bulletin(platform::OutStream& out, const char* what_failed, const char* what_not_dos) {
  fuzz::check(platform::flush_out_stream(out), what_failed);
  std::string_view bytes = platform::memory_contents(out);
  fuzz::check(!bytes.empty(), what_failed);
  fuzz::check(fuzz::is_dos_text(bytes), what_not_dos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Inputs inputs = split(fuzz::as_chars(data, size));
  std::span<const char> settings_file = inputs.files[0];
  std::span<const char> log_file = inputs.files[1];
  std::span<const char> colour_file = inputs.files[2];
  bool have_colour_file = inputs.named == 3;

  run::RunRecords records;
  platform::InputStream in;
  platform::open_input_memory(in, settings_file, read_buffer);
  run::read_settings(in, records.settings);
  platform::close_input(in);

  platform::Console console;
  platform::console_start_in_mode(console, -1, platform::ConsoleMode::kPlain);
  platform::open_input_memory(in, log_file, read_buffer);
  analysis::read_log_header(in, records.dates);
  analysis::scan_callers_log(in, run::skips_local_logons(records.settings), records.tally,
                             records.dates, console);
  platform::close_input(in);
  std::uint32_t largest = analysis::build_chart_grid(records.tally, records.grid);

  if (have_colour_file) {
    platform::open_input_memory(in, colour_file, read_buffer);
    colour::read_colour_file(in, colour::kColourCount, records.colours, records.texts);
    platform::close_input(in);
  } else {
    colour::install_default_colours(records.colours, records.texts);
  }

  ansi_out = {};
  text_out = {};
  rip_out = {};
  platform::attach_memory_out_stream(ansi_out, ansi_bytes);
  platform::attach_memory_out_stream(text_out, text_bytes);
  platform::attach_memory_out_stream(rip_out, rip_bytes);
  run::write_bulletins(records, largest, run::BulletinStreams{&ansi_out, &text_out, &rip_out});
  check_bulletin(ansi_out, "the ANSI bulletin was not written whole",
                 "the ANSI bulletin is not DOS text");
  check_bulletin(text_out, "the text bulletin was not written whole",
                 "the text bulletin is not DOS text");
  check_bulletin(rip_out, "the RIP bulletin was not written whole",
                 "the RIP bulletin is not DOS text");
  return 0;
}
