// The colour file reader on any bytes. Input: a byte that sizes the read buffer, then the file.
// The buffer size must change nothing, and the header and footer texts are single lines as read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "colour/colour_file.h"
#include "fuzz/fuzz_checks.h"
#include "platform/text_input.h"

namespace {

using namespace korven;

void read(std::span<const char> file, std::span<char> buffer, colour::ColourTable& table,
          colour::BulletinTexts& texts) {
  platform::InputStream in;
  platform::open_input_memory(in, file, buffer);
  colour::read_colour_file(in, colour::kColourCount, table, texts);
  platform::close_input(in);
}

// One line as read: no CR or Ctrl-Z, and a line end, if any, only at its end.
bool is_one_line(std::string_view text) {
  std::size_t line_end = text.find('\n');
  return fuzz::is_read_text(text) &&
         (line_end == std::string_view::npos || line_end == text.size() - 1);
}

std::array<char, 65536> large_buffer;
std::array<char, 300> small_buffer;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::size_t small_size = 1 + data[0] % small_buffer.size();
  std::span<const char> file = fuzz::as_chars(data + 1, size - 1);

  colour::ColourTable large_table;
  colour::BulletinTexts large_texts;
  colour::ColourTable small_table;
  colour::BulletinTexts small_texts;
  read(file, large_buffer, large_table, large_texts);
  read(file, std::span(small_buffer).first(small_size), small_table, small_texts);
  fuzz::check(large_table.entries == small_table.entries &&
                  large_texts.header.view() == small_texts.header.view() &&
                  large_texts.footer.view() == small_texts.footer.view(),
              "the read buffer size changed the colour file");

  fuzz::check(is_one_line(large_texts.header.view()) && is_one_line(large_texts.footer.view()),
              "a header or footer text that is not one line as read");
  return 0;
}
