/*
 * Wraps a libvterm terminal: bytes fed in change its screen and cursor, and the queries read that
 * state back, turning the library's positions from 0 into positions from 1. Bells are the
 * exception, counted by a callback while input is being processed.
 */
#include "tests/support/terminal_screen.h"

extern "C" {
#include <vterm.h>
}

namespace korven::testing {

namespace {

// The caller decides is_default, because libvterm tests foreground and background defaults with
// different macros. It goes first, since a default colour also carries an indexed or RGB value
// that would otherwise be returned.
int palette_index(VTermColor colour, bool is_default) {
  if (is_default) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;  // an RGB colour: the program never asks for one
}

// user is the address of bells_, given at registration; returning 1 tells libvterm the bell was
// handled.
int ring_bell(void* user) {
  ++*static_cast<int*>(user);
  return 1;
}

}  // namespace

TerminalScreen::TerminalScreen(int rows, int columns, bool eight_bit)
    : vterm_(vterm_new(rows, columns)), rows_(rows), columns_(columns), eight_bit_(eight_bit) {
  // libvterm's own 8-bit mode maps high bytes through its character sets, not one to one, so
  // eight-bit input is fed as UTF-8 of the same code points.
  vterm_set_utf8(vterm_, 1);
  // The screen belongs to vterm_ and is freed with it, so the destructor frees just the terminal.
  screen_ = vterm_obtain_screen(vterm_);
  // libvterm keeps the pointer and does not copy the table, so it must outlive the constructor.
  // Sharing it between terminals works because the counter is passed separately.
  static VTermScreenCallbacks callbacks{};
  callbacks.bell = ring_bell;
  vterm_screen_set_callbacks(screen_, &callbacks, &bells_);
  vterm_screen_reset(screen_, 1);
}

TerminalScreen::~TerminalScreen() { vterm_free(vterm_); }

void TerminalScreen::feed(std::string_view bytes) {
  if (eight_bit_) {
    std::string utf8;
    for (char byte : bytes) {
      auto value = static_cast<unsigned char>(byte);
      if (value < 0x80) {
        utf8.push_back(byte);
      } else {
        // Two bytes are enough for values up to 0xFF: 0xDB becomes 0xC3 0x9B, which libvterm
        // decodes to code point 0xDB.
        utf8.push_back(static_cast<char>(0xC0 | (value >> 6)));
        utf8.push_back(static_cast<char>(0x80 | (value & 0x3F)));
      }
    }
    vterm_input_write(vterm_, utf8.data(), utf8.size());
  } else {
    vterm_input_write(vterm_, bytes.data(), bytes.size());
  }
  vterm_screen_flush_damage(screen_);
}

ScreenCell TerminalScreen::cell(int row, int column) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
  ScreenCell result;
  // Only the cell's first code point is kept; combining characters after it are dropped.
  result.character = raw.chars[0] == 0 ? ' ' : raw.chars[0];
  result.foreground = palette_index(raw.fg, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg));
  result.background = palette_index(raw.bg, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg));
  result.bold = raw.attrs.bold != 0;
  return result;
}

std::string TerminalScreen::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    std::uint32_t character = cell(row, column).character;
    // Code points from 256 up become "?", so the text keeps one byte per column and an index into
    // it is the column minus 1.
    text.push_back(character < 256 ? static_cast<char>(character) : '?');
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int TerminalScreen::cursor_row() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.row + 1;
}

int TerminalScreen::cursor_column() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.col + 1;
}

}  // namespace korven::testing
