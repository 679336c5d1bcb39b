// A real terminal emulator (libvterm) for tests: feed it bytes, read back what a terminal shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace korven::testing {

struct ScreenCell {
  std::uint32_t character = ' ';  // the code point shown (0 for a never-written cell reads ' ')
  int foreground = -1;            // palette index 0-15 (8-15 bright), -1 for the default colour
  int background = -1;
  bool bold = false;
};

class TerminalScreen {
 public:
  // eight_bit: every byte from 0x80 on shows as the code point of the same value (a CP437 byte
  // b reads back as b), as the bulletins are not UTF-8. Otherwise input is UTF-8.
  TerminalScreen(int rows, int columns, bool eight_bit);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  void feed(std::string_view bytes);
  ScreenCell cell(int row, int column) const;  // from 1
  // Characters of a row (each code point below 256 as one byte), trailing blanks removed.
  std::string row_text(int row) const;
  int cursor_row() const;     // from 1
  int cursor_column() const;  // from 1
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int bells() const { return bells_; }

 private:
  VTerm* vterm_;
  VTermScreen* screen_;
  int rows_;
  int columns_;
  bool eight_bit_;
  int bells_ = 0;
};

}  // namespace korven::testing
