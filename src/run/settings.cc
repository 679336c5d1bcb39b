#include "run/settings.h"

#include <array>

#include "bulletin/cp437_text.h"

namespace korven::run {

namespace {

// Line 1 to 5: room for 256 characters, the line end included.
constexpr std::size_t kValueLimit = platform::kLineLimit + 1;
// Line 6: room for 2 characters, of which the first is kept.
constexpr std::size_t kChoiceLimit = 3;

// The next line as a value: without its line end, and without its 256th character when the
// line was longer than that. A last line without a line end keeps every character.
std::string_view read_value(platform::InputStream& file, std::span<char> line) {
  std::optional<std::size_t> length = read_line(file, line, kValueLimit);
  if (!length) return {};
  std::size_t kept = *length;
  if (kept > 0 && (line[kept - 1] == '\n' || kept == kValueLimit - 1)) --kept;
  return {line.data(), kept};
}

}  // namespace

bool names_no_file(std::string_view path) { return path == kNoFile; }

bool read_settings(platform::InputStream& file, RunSettings& settings,
                   platform::TextStart start) {
  std::array<char, platform::kLineLimit> line{};
  // The board name is shown as a text, which ends at a NUL byte: centring and writing agree.
  std::string_view board_name = read_value(file, line);
  board_name = board_name.substr(0, board_name.find('\0'));
  settings.board_name_lacked = false;
  if (bulletin::reads_as_utf8(start == platform::TextStart::kUtf8Mark, {&board_name, 1})) {
    std::array<char, bulletin::kBoardNameLimit> name{};
    const bulletin::Cp437Text decoded = bulletin::cp437_from_utf8(board_name, name);
    settings.board_name.assign(decoded.text);
    settings.board_name_lacked = decoded.lacked;
  } else {
    settings.board_name.assign(board_name);
  }
  settings.callers_log_path.assign(read_value(file, line));
  settings.ansi_bulletin_path.assign(read_value(file, line));
  settings.text_bulletin_path.assign(read_value(file, line));
  settings.rip_bulletin_path.assign(read_value(file, line));
  std::optional<std::size_t> length = read_line(file, line, kChoiceLimit);
  settings.local_logon_choice.assign(length ? std::string_view(line.data(), *length).substr(0, 1)
                                            : std::string_view());
  return !file.failed;
}

bool skips_local_logons(const RunSettings& settings) {
  const std::string_view choice = settings.local_logon_choice.view();
  return !choice.empty() && (choice[0] == 'N' || choice[0] == 'n');
}

}  // namespace korven::run
