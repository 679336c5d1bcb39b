// The whole run from its three inputs to its three bulletins, on a file system in memory. Input:
// the settings file, the callers log and the colour file, separated by \x1E bytes; with fewer
// than two separators there is no colour file and the defaults apply. The callers log and the
// bulletins are given fixed names, so only the board name and the local-logon choice come from
// the settings. Every bulletin must be written completely, in DOS text mode.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "colour/colour_file.h"
#include "fuzz/fuzz_checks.h"
#include "platform/console.h"
#include "platform/text_input.h"
#include "run/run.h"
#include "run/settings.h"
#include "tests/support/memory_file_system.h"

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

// The settings file with its paths replaced by fixed names: its first line as it was (so that
// the run decodes a board name saved as UTF-8) and its sixth.
std::array<char, 1024> settings_bytes;

std::span<const char> fixed_settings(std::span<const char> fuzzed) {
  run::RunSettings settings;
  std::array<char, 512> buffer{};
  platform::InputStream in;
  platform::open_input_memory(in, fuzzed, buffer);
  run::read_settings(in, settings);
  std::size_t used = 0;
  auto put = [&used](std::string_view text) {
    for (char byte : text) settings_bytes[used++] = byte;
  };
  // Up to its line end or a Ctrl-Z, which would end the file; within one read of a line.
  const std::string_view fuzzed_text(fuzzed.data(), fuzzed.size());
  put(fuzzed_text.substr(0, std::min({fuzzed_text.find('\n'), fuzzed_text.find('\x1A'),
                                      platform::kLineLimit - 1})));
  put("\nCALLERS.LOG\nT.ANS\nT.TXT\nT.RIP\n");
  put(settings.local_logon_choice.view());
  put("\n");
  return std::span<const char>(settings_bytes).first(used);
}

// Each bulletin holds at most a few kilobytes plus a 256-byte header and footer.
constexpr std::size_t kBulletinRoom = 1 << 20;
std::array<std::array<char, kBulletinRoom>, 3> bulletin_bytes;
platform::MemoryFileSystem disk;
run::RunState state;

void check_bulletin(const char* path, const char* what_failed, const char* what_not_dos) {
  const platform::MemoryFile* file = platform::find_memory_file(disk, path);
  fuzz::check(file != nullptr && !file->bytes.empty(), what_failed);
  fuzz::check(fuzz::is_dos_text(std::string_view(file->bytes.data(), file->bytes.size())),
              what_not_dos);
}

// A settings or colour file saved as UTF-16 is refused before any bulletin is made.
bool starts_as_utf16(std::span<const char> file) {
  const std::string_view text(file.data(), file.size());
  return text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Inputs inputs = split(fuzz::as_chars(data, size));
  disk = platform::MemoryFileSystem{};
  for (std::size_t index = 0; index < bulletin_bytes.size(); ++index) {
    disk.bulletin_rooms[index] = bulletin_bytes[index];
  }
  const std::span<const char> settings = fixed_settings(inputs.files[0]);
  const bool utf16 =
      starts_as_utf16(settings) || (inputs.named == 3 && starts_as_utf16(inputs.files[2]));
  platform::add_memory_file(disk, run::kDefaultSettingsPath, settings);
  platform::add_memory_file(disk, "CALLERS.LOG", inputs.files[1]);
  if (inputs.named == 3) platform::add_memory_file(disk, colour::kColourFileName, inputs.files[2]);

  // Each field of the state made afresh (a field added to RunState is reset here), but for the
  // buffers, which are written before they are read, and the scan's working state, which a scan
  // sets up itself: clearing its 8 MiB for each input would cost a third of the inputs.
  state.results = {};
  state.outputs = {};
  state.log = {};
  state.console = {};
  state.own_files = {};
  state.own_file_count = 0;
  platform::console_start_in_mode(state.console, -1, platform::ConsoleMode::kPlain);
  const int exit_code = run::run_on(state, platform::memory_file_system(disk), run::RunOptions{});
  if (utf16) {
    fuzz::check(exit_code == 1, "a UTF-16 file was not refused");
    for (const char* path : {"T.ANS", "T.TXT", "T.RIP"}) {
      fuzz::check(platform::find_memory_file(disk, path) == nullptr,
                  "a bulletin was made from a UTF-16 file");
    }
    return 0;
  }
  fuzz::check(exit_code == 0, "the run did not end well");
  check_bulletin("T.ANS", "the ANSI bulletin was not written whole",
                 "the ANSI bulletin is not DOS text");
  check_bulletin("T.TXT", "the text bulletin was not written whole",
                 "the text bulletin is not DOS text");
  check_bulletin("T.RIP", "the RIP bulletin was not written whole",
                 "the RIP bulletin is not DOS text");
  return 0;
}
