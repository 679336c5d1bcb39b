/*
 * Reads scene text by a table of command shapes: the scene is cut at each CR LF, the line is split
 * into commands, and the table says how many digits each parameter has and what its numbers
 * address. Faults travel upwards as strings, where an empty string means well formed, and the
 * first one ends the reading. The scene reader puts the line number in front of the fault, while
 * the lines read so far stay in the result.
 */
#include "tests/support/rip_scene.h"

#include <cstddef>

namespace korven::testing {

namespace {

enum class Place { none, pixels, text_cells };

struct CommandShape {
  std::string_view name;
  std::vector<int> widths;  // digits of each parameter
  bool has_text;
  Place corners;            // what the leading parameters address
  bool rectangle;           // the first four parameters are two corners, top left first
};

// Built on the first call and then kept, so the pointer read_rip_line takes into it stays valid.
// Names are matched whole and by case: "w" and "W" are different rows.
const std::vector<CommandShape>& shapes() {
  static const std::vector<CommandShape> table = {
      {"1K", {}, false, Place::none, false},
      {"*", {}, false, Place::none, false},
      {"Y", {2, 2, 2, 2}, false, Place::none, false},
      {"w", {2, 2, 2, 2, 1, 1}, false, Place::text_cells, true},
      {"W", {2}, false, Place::none, false},
      {"=", {2, 4, 2}, false, Place::none, false},
      {"S", {2, 2}, false, Place::none, false},
      {"B", {2, 2, 2, 2}, false, Place::pixels, true},
      {"c", {2}, false, Place::none, false},
      {"1B", {2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 6}, false, Place::none, false},
      {"1U", {2, 2, 2, 2, 2, 1, 1}, true, Place::pixels, true},
      {"L", {2, 2, 2, 2}, false, Place::pixels, false},
      {"@", {2, 2}, true, Place::pixels, false},
  };
  return table;
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

std::string check_place(const CommandShape& shape, const std::vector<int>& numbers) {
  if (shape.corners == Place::none) return {};
  const int width = shape.corners == Place::pixels ? 640 : 80;
  const int height = shape.corners == Place::pixels ? 350 : 44;
  // "@" has just two numbers, and the other rows with a place have at least four. A new row with a
  // place but fewer than four numbers must be handled here, or the loop reads past the vector.
  const std::size_t coordinates = shape.name == "@" ? 2 : 4;
  for (std::size_t i = 0; i < coordinates; ++i) {
    const int limit = i % 2 == 0 ? width : height;
    // The limits are exclusive: in pixels "HR" (17 * 36 + 27 = 639) is the last column accepted
    // and "HS" (640) is refused.
    if (numbers[i] >= limit) {
      return std::string(shape.name) + ": coordinate " + std::to_string(numbers[i]) +
             " off the screen";
    }
  }
  // Equal coordinates pass, so a rectangle may be one pixel or cell wide or high.
  if (shape.rectangle && (numbers[0] > numbers[2] || numbers[1] > numbers[3])) {
    return std::string(shape.name) + ": corners swapped";
  }
  return {};
}

}  // namespace

int meganum_value(std::string_view digits) {
  int value = 0;
  for (char c : digits) {
    const int digit = digit_value(c);
    if (digit < 0) return -1;
    value = value * 36 + digit;
  }
  return value;
}

std::string read_rip_line(std::string_view line, std::vector<RipCommand>& commands) {
  commands.clear();
  if (line.substr(0, 2) != "!|") return "does not begin with \"!|\"";
  // Starts on the "|" after "!", so the first command is handled like the later ones. A bare "!|"
  // enters the loop and fails for want of a letter.
  std::size_t at = 1;
  while (at < line.size()) {
    // line[at] is the "|" that introduces a command.
    ++at;
    // Leading digits 1 to 9 belong to the name, and the character after them ends it whatever it
    // is; the table lookup then refuses the unknown ones.
    std::size_t name_end = at;
    while (name_end < line.size() && line[name_end] >= '1' && line[name_end] <= '9') ++name_end;
    if (name_end >= line.size()) return "command without a letter";
    const std::string_view name = line.substr(at, name_end + 1 - at);
    const CommandShape* shape = nullptr;
    for (const CommandShape& candidate : shapes()) {
      if (candidate.name == name) shape = &candidate;
    }
    if (shape == nullptr) return "unknown command \"" + std::string(name) + "\"";
    at = name_end + 1;

    RipCommand command;
    command.name = name;
    for (int width : shape->widths) {
      const auto size = static_cast<std::size_t>(width);
      if (at + size > line.size()) return command.name + ": parameters cut short";
      // A parameter that is too short takes in the next "|", which is no digit: in "!|c0|*" the
      // width of 2 reads "0|" and fails here.
      const int value = meganum_value(line.substr(at, size));
      if (value < 0) {
        return command.name + ": \"" + std::string(line.substr(at, size)) +
               "\" is not a MegaNum";
      }
      command.numbers.push_back(value);
      at += size;
    }
    if (shape->has_text) {
      while (at < line.size() && line[at] != '|') {
        char c = line[at];
        if (c == '!') return command.name + ": unescaped \"!\" in the text";
        if (c == '\\') {
          if (at + 1 >= line.size()) return command.name + ": \"\\\" at the end of the line";
          c = line[at + 1];
          if (c != '\\' && c != '|' && c != '!') {
            return command.name + ": \"\\\" before \"" + std::string(1, c) + "\"";
          }
          // Steps over the backslash, and the step below over the escaped character, so an escaped
          // "|" never reaches the loop's test and does not end the text.
          ++at;
        }
        command.text.push_back(c);
        ++at;
      }
    } else if (at < line.size() && line[at] != '|') {
      return command.name + ": too many parameter digits";
    }
    const std::string fault = check_place(*shape, command.numbers);
    if (!fault.empty()) return fault;
    // Reached after all checks, so on a fault the caller's vector holds the commands before the
    // faulty one.
    commands.push_back(std::move(command));
  }
  return {};
}

RipScene read_rip_scene(std::string_view scene) {
  RipScene result;
  int number = 0;
  while (!scene.empty()) {
    ++number;
    const std::size_t end = scene.find("\r\n");
    const std::string_view line = scene.substr(0, end);
    std::string fault;
    if (end == std::string_view::npos) {
      fault = "no CR LF at the end";
    } else if (line.find_first_of("\r\n") != std::string_view::npos) {
      fault = "a lone CR or LF";
    } else {
      std::vector<RipCommand> commands;
      fault = read_rip_line(line, commands);
      // Stored before the fault is looked at, so a line that fails inside read_rip_line still
      // leaves its good commands in the result.
      result.lines.push_back(std::move(commands));
    }
    if (!fault.empty()) {
      result.error = "line " + std::to_string(number) + ": " + fault;
      return result;
    }
    // The npos case has returned by now; otherwise end + 2 would wrap round to 1.
    scene.remove_prefix(end + 2);
  }
  return result;
}

}  // namespace korven::testing
