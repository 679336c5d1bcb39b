// A strict reader of RIPscrip 1.54 scene lines for tests: splits each line into its commands and
// checks every parameter against the published widths of the commands the bulletins use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korven::testing {

struct RipCommand {
  std::string name;          // "1K", "*", "Y", "w", "W", "=", "S", "B", "c", "1B", "1U", "L", "@"
  std::vector<int> numbers;  // the MegaNum parameters, decoded, in order
  std::string text;          // the text parameter of "1U" and "@", its escapes removed
};

struct RipScene {
  std::vector<std::vector<RipCommand>> lines;
  std::string error;  // the first fault found ("line N: ..."); empty when all is well formed
  bool ok() const { return error.empty(); }
};

// Reads one line without its line end: "!" and then commands, each "|" + name + parameters.
// Fails (returns the fault) on an unknown command, a parameter of the wrong width, a digit that
// is not 0-9 or A-Z, a coordinate off the 640 x 350 screen (text window: off the 80 x 44 cells),
// a rectangle whose corners are swapped, or an unescaped "!" or stray "\" in a text.
std::string read_rip_line(std::string_view line, std::vector<RipCommand>& commands);

// Reads a whole scene: every line ends with CR LF and is read by read_rip_line.
RipScene read_rip_scene(std::string_view scene);

// The MegaNum value of digits, or -1 when a digit is not 0-9 or A-Z.
int meganum_value(std::string_view digits);

}  // namespace korven::testing
