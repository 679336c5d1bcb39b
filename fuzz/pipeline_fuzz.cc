// The whole run from its inputs to its bulletins, on a file system in memory. Input: the settings
// file, the callers log, the colour file and the options, separated by \x1E bytes; with fewer
// than two separators there is no colour file and the defaults apply, with fewer than three no
// option is given. The callers log and the bulletins are given fixed names, so only the board
// name and the local-logon choice come from the settings. The options' bytes choose the page,
// the week bulletins, --days, --scale and --node (choose_options). Every bulletin must be written
// completely, the chart's and the week's in DOS text mode, and the week's total line must be the
// chart's.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "analysis/chart.h"
#include "analysis/day_window.h"
#include "analysis/node_filter.h"
#include "bulletin/formats.h"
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

// The four inputs and how many of them the input names: a missing colour file is not an empty
// one.
struct Inputs {
  std::array<std::span<const char>, 4> files;
  std::size_t named = 1;
};

Inputs split(std::span<const char> input) {
  Inputs inputs;
  std::string_view rest(input.data(), input.size());
  for (std::size_t part = 0;; ++part) {
    std::size_t end = part < 3 ? rest.find(kSeparator) : std::string_view::npos;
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

// The options' bytes: a byte of choices, two of the days, two of the scale, then the node list
// (none where it does not read as one).
enum Choice : std::uint8_t {
  kPage = 1,
  kWeekAnsi = 2,
  kWeekText = 4,
  kDays = 8,
  kScale = 16,
  kScaleAuto = 32,
  kNodes = 64,
};
constexpr std::size_t kNodeListAt = 5;

unsigned byte_at(std::span<const char> bytes, std::size_t at) {
  return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
}

run::RunOptions choose_options(std::span<const char> bytes) {
  run::RunOptions options;
  const unsigned choices = byte_at(bytes, 0);
  const auto path_of = [&options](bulletin::Format format, const char* path) {
    options.format_paths[bulletin::index_of(format)] = path;
  };
  if ((choices & kPage) != 0) path_of(bulletin::Format::kHtml, "P.HTM");
  if ((choices & kWeekAnsi) != 0) path_of(bulletin::Format::kWeekAnsi, "W.ANS");
  if ((choices & kWeekText) != 0) path_of(bulletin::Format::kWeekText, "W.TXT");
  if ((choices & kDays) != 0) {
    options.days = 1 + (byte_at(bytes, 1) | byte_at(bytes, 2) << 8) % analysis::kMaxDays;
  }
  if ((choices & kScaleAuto) != 0) {
    options.scale = analysis::kFittedStep;
  } else if ((choices & kScale) != 0) {
    options.scale = 1 + (byte_at(bytes, 3) | byte_at(bytes, 4) << 8) % analysis::kMaxStep;
  }
  if ((choices & kNodes) != 0 && bytes.size() > kNodeListAt &&
      !analysis::read_node_list({bytes.data() + kNodeListAt, bytes.size() - kNodeListAt},
                                options.nodes)) {
    options.nodes = {};
  }
  return options;
}

// Each bulletin holds at most a few kilobytes plus a 256-byte header and footer, the page under
// 64 KiB; the chart's three, the page and the week's two.
constexpr std::size_t kBulletinRoom = 1 << 20;
std::array<std::array<char, kBulletinRoom>, 6> bulletin_bytes;
platform::MemoryFileSystem disk;
run::RunState state;

std::string_view check_bulletin(const char* path, const char* what_failed,
                                const char* what_not_dos) {
  const platform::MemoryFile* file = platform::find_memory_file(disk, path);
  fuzz::check(file != nullptr && !file->bytes.empty(), what_failed);
  const std::string_view bytes(file->bytes.data(), file->bytes.size());
  fuzz::check(fuzz::is_dos_text(bytes), what_not_dos);
  return bytes;
}

// The title and the total line of the box that starts at `start` (after the header), each
// without the spaces before the box: the chart's box moves right for a label of five digits.
std::array<std::string_view, 2> title_and_total(std::string_view bulletin, std::size_t start) {
  std::array<std::string_view, 3> lines;
  for (std::string_view& line : lines) {
    const std::size_t end = bulletin.find("\r\n", start);
    fuzz::check(end != std::string_view::npos, "a bulletin ends in its box's head");
    line = bulletin.substr(start, end - start);
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    start = end + 2;
  }
  return {lines[1], lines[2]};
}

// The week's text bulletin and the chart's have the same header, title (but for "Week" in place
// of "Time") and total line. They first differ where the chart's box starts a column right of
// the week's, or else at "Week" in the title, the line after the top line.
void check_week_head(std::string_view week, std::string_view chart) {
  const std::size_t differ = static_cast<std::size_t>(
      std::mismatch(week.begin(), week.end(), chart.begin(), chart.end()).first - week.begin());
  std::size_t box = 0;
  if (differ >= 5 && differ < week.size() && week[differ] == '\xDA') {
    box = differ - 5;
  } else {
    const std::size_t title = week.substr(0, differ).rfind("\r\n");
    fuzz::check(title != std::string_view::npos, "the week's bulletin has no top line");
    const std::size_t top = week.substr(0, title).rfind("\r\n");
    box = top == std::string_view::npos ? 0 : top + 2;
  }
  const auto [week_title, week_total] = title_and_total(week, box);
  const auto [chart_title, chart_total] = title_and_total(chart, box);
  const std::size_t at = week_title.find("Week Usage From ");
  fuzz::check(at != std::string_view::npos &&
                  chart_title.substr(0, at) == week_title.substr(0, at) &&
                  chart_title.substr(at, 4) == "Time" &&
                  chart_title.substr(at + 4) == week_title.substr(at + 4),
              "the week's title is not the chart's");
  fuzz::check(week_total == chart_total, "the week's total line is not the chart's");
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
  const run::RunOptions options =
      inputs.named == 4 ? choose_options(inputs.files[3]) : run::RunOptions{};
  const int exit_code = run::run_on(state, platform::memory_file_system(disk), options);
  if (utf16) {
    fuzz::check(exit_code == 1, "a UTF-16 file was not refused");
    for (const char* path : {"T.ANS", "T.TXT", "T.RIP", "P.HTM", "W.ANS", "W.TXT"}) {
      fuzz::check(platform::find_memory_file(disk, path) == nullptr,
                  "a bulletin was made from a UTF-16 file");
    }
    return 0;
  }
  fuzz::check(exit_code == 0, "the run did not end well");
  check_bulletin("T.ANS", "the ANSI bulletin was not written whole",
                 "the ANSI bulletin is not DOS text");
  const std::string_view text = check_bulletin("T.TXT", "the text bulletin was not written whole",
                                               "the text bulletin is not DOS text");
  check_bulletin("T.RIP", "the RIP bulletin was not written whole",
                 "the RIP bulletin is not DOS text");
  const auto chosen = [&options](bulletin::Format format) {
    return options.format_paths[bulletin::index_of(format)] != nullptr;
  };
  if (chosen(bulletin::Format::kHtml)) {
    const platform::MemoryFile* page = platform::find_memory_file(disk, "P.HTM");
    fuzz::check(page != nullptr && std::string_view(page->bytes.data(), page->bytes.size())
                                       .ends_with("</html>\r\n"),
                "the page was not written whole");
  }
  if (chosen(bulletin::Format::kWeekAnsi)) {
    check_bulletin("W.ANS", "the week's ANSI bulletin was not written whole",
                   "the week's ANSI bulletin is not DOS text");
  }
  if (chosen(bulletin::Format::kWeekText)) {
    const std::string_view week =
        check_bulletin("W.TXT", "the week's text bulletin was not written whole",
                       "the week's text bulletin is not DOS text");
    check_week_head(week, text);
  }
  return 0;
}
