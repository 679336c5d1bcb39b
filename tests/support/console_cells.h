// Reading a console's screen model in tests: a row's text, a cell, and writing at a place.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace korven::testing {

inline std::string row_text(const platform::Console& console, int row) {
  std::string text;
  for (const platform::ConsoleCell& cell : console.cells[static_cast<std::size_t>(row - 1)]) {
    text.push_back(cell.character);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

inline const platform::ConsoleCell& cell_at(const platform::Console& console, int column, int row) {
  return console.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

inline void write_at(platform::Console& console, int column, int row, std::string_view text) {
  platform::console_move(console, column, row);
  platform::console_write(console, text);
}

}  // namespace korven::testing
