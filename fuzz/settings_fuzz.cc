// The settings reader on any bytes. Input: a byte that sizes the read buffer, then the file. The
// buffer size must change no value, and no value may hold a line end, a CR or a Ctrl-Z.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "platform/text_input.h"
#include "run/settings.h"

namespace {

using namespace korven;

// Both runs go through this one sequence of open, read and close, so they differ only in the
// buffer handed in.
void read(std::span<const char> file, std::span<char> buffer, run::RunSettings& settings) {
  platform::InputStream in;
  platform::open_input_memory(in, file, buffer);
  run::read_settings(in, settings);
  platform::close_input(in);
}

// Compares the text of six settings; a setting added to RunSettings needs a line here, or a
// difference in it goes unnoticed.
bool same(const run::RunSettings& a, const run::RunSettings& b) {
  return a.board_name.view() == b.board_name.view() &&
         a.callers_log_path.view() == b.callers_log_path.view() &&
         a.ansi_bulletin_path.view() == b.ansi_bulletin_path.view() &&
         a.text_bulletin_path.view() == b.text_bulletin_path.view() &&
         a.rip_bulletin_path.view() == b.rip_bulletin_path.view() &&
         a.local_logon_choice.view() == b.local_logon_choice.view();
}

bool is_value(std::string_view text) {
  return fuzz::is_read_text(text) && text.find('\n') == std::string_view::npos;
}

std::array<char, 65536> large_buffer;
std::array<char, 300> small_buffer;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte must exist before data[0] is read; an input of exactly one byte goes on as an
  // empty settings file.
  if (size < 1) return 0;
  // Adding 1 keeps the buffer from being empty: a first byte of 0 gives 1 byte of room, 255 gives
  // 256, within the 300 of small_buffer.
  std::size_t small_size = 1 + data[0] % small_buffer.size();
  std::span<const char> file = fuzz::as_chars(data + 1, size - 1);

  run::RunSettings large;
  run::RunSettings small;
  read(file, large_buffer, large);
  read(file, std::span(small_buffer).first(small_size), small);
  fuzz::check(same(large, small), "the read buffer size changed the settings");

  // The two results have just been compared, so checking the values of large covers those of small
  // too.
  fuzz::check(is_value(large.board_name.view()), "a line end, CR or Ctrl-Z in the board name");
  fuzz::check(is_value(large.callers_log_path.view()) && is_value(large.ansi_bulletin_path.view()) &&
                  is_value(large.text_bulletin_path.view()) &&
                  is_value(large.rip_bulletin_path.view()),
              "a line end, CR or Ctrl-Z in a path");
  // Unlike the values above, this one is not searched for a line feed by is_value.
  fuzz::check(fuzz::is_read_text(large.local_logon_choice.view()),
              "a CR or Ctrl-Z as the local-logon choice");
  return 0;
}
