#include "colour/colour_file.h"

#include <algorithm>
#include <optional>

#include "platform/dos_text.h"

namespace korven::colour {

namespace {

constexpr ColourTable kDefaultColours = [] {
  ColourTable table;
  set_background(table, 40);            // black
  set_colour(table, kBoxSlot, {1, 37});    // bold white
  set_colour(table, kTitleSlot, {1, 33});  // bold yellow
  for (std::size_t hour = 0; hour < kHourColours; ++hour) {  // bold red, green ... white, again
    set_colour(table, hour_slot(hour), {1, static_cast<std::int16_t>(31 + hour % 7)});
  }
  return table;
}();

// One read delivers at most kLineLimit characters; the buffer needs no room for a terminator.
using LineBuffer = std::array<char, platform::kLineLimit>;

// The line number of the next read, counted in lines ended: a line cut at the line limit goes
// on in the next read.
struct LineReader {
  platform::InputStream& file;
  LineBuffer buffer;
  std::uint32_t number = 1;
  bool ended = false;  // the last read ended its line
};

std::optional<std::span<const char>> next_line(LineReader& reader) {
  const std::optional<std::size_t> length =
      platform::read_line(reader.file, reader.buffer, platform::kLineLimit + 1);
  if (!length) return std::nullopt;
  if (reader.ended) ++reader.number;
  reader.ended = *length > 0 && reader.buffer[*length - 1] == '\n';
  return std::span<const char>(reader.buffer.data(), *length);
}

// What counts of a line as read: everything before its first NUL byte.
std::string_view text_of(std::span<const char> line) {
  const auto nul = std::find(line.begin(), line.end(), '\0');
  return {line.data(), static_cast<std::size_t>(nul - line.begin())};
}

bool is_comment(std::string_view text) { return !text.empty() && text.front() == ';'; }

// A value line loses its line end, or its last character when the read stopped at the line
// limit (the rest of the line comes as the next line); a last line without a line end keeps
// every character.
std::string_view without_line_end(std::span<const char> line) {
  std::string_view text = text_of(line);
  if (text.empty()) return text;
  const bool cut_at_limit = line.size() == platform::kLineLimit && line.back() != '\n';
  if (text.back() == '\n' || cut_at_limit) text.remove_suffix(1);
  return text;
}

// The decimal reading; the value keeps its low 16 bits as a two's-complement number.
std::int16_t parse_colour_number(std::string_view text) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(platform::read_decimal(text)));
}

// A header or footer line as it is kept. "NONE" without a line end can only be the file's last
// line; it is stored as the marker "NONE\n", so that writers meet one form of "no text".
std::string_view stored_text(std::span<const char> line) {
  const std::string_view text = text_of(line);
  if (text.size() == line.size() && text == kNoText.substr(0, kNoText.size() - 1)) return kNoText;
  return text;
}

}  // namespace

void install_default_colours(ColourTable& table, BulletinTexts& texts) {
  table = kDefaultColours;
  texts.header.assign(kNoText);
  texts.footer.assign(kNoText);
}

bool read_colour_file(platform::InputStream& file, std::size_t count, ColourTable& table,
                      BulletinTexts& texts) {
  table = ColourTable{};
  texts = BulletinTexts{};
  count = std::min(count, table.entries.size());
  LineReader reader{file, {}};

  std::size_t stored = 0;
  while (stored < count) {
    const std::optional<std::span<const char>> line = next_line(reader);
    if (!line) return !file.failed;  // nothing is left for the texts either
    if (is_comment(text_of(*line))) continue;
    table.entries[stored++] = parse_colour_number(without_line_end(*line));
  }

  FixedText<256>* const targets[] = {&texts.header, &texts.footer};
  std::uint32_t* const numbers[] = {&texts.header_line, &texts.footer_line};
  for (std::size_t index = 0; index < 2; ++index) {
    std::optional<std::span<const char>> line = next_line(reader);
    while (line && is_comment(text_of(*line))) line = next_line(reader);
    if (!line) return !file.failed;
    targets[index]->assign(stored_text(*line));
    *numbers[index] = reader.number;
  }
  return !file.failed;  // the last line may have been cut short by it
}

bool is_shown_text(std::string_view text) { return !text.empty() && text != kNoText; }

}  // namespace korven::colour
