// The 80 x 25 text console. Every operation updates a screen model, so what the console shows
// can be tested. On a terminal the model is painted with ANSI/VT sequences; otherwise nothing is
// shown until console_finish writes the final screen as plain text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace korven::platform {

inline constexpr int kConsoleColumns = 80;
inline constexpr int kConsoleRows = 25;

struct ConsoleCell {
  char character = ' ';
  std::uint8_t colour = 7;  // PC text colour 0 to 15
};

enum class ConsoleMode {
  kPlain,     // not a terminal (cron, a pipe): no escape sequences, final screen as plain text
  kTerminal,  // a terminal: driven with ANSI/VT sequences
};

struct Console {
  std::array<std::array<ConsoleCell, kConsoleColumns>, kConsoleRows> cells{};
  int column = 1;  // cursor, from 1
  int row = 1;
  std::uint8_t colour = 7;
  ConsoleMode mode = ConsoleMode::kPlain;
  int fd = -1;     // where the console is shown; -1 shows nothing
  // Painting state of the terminal mode.
  std::array<bool, kConsoleRows> dirty{};
  int pending_bells = 0;
  unsigned writes_since_check = 0;
  long long last_paint_ns = 0;
  bool started = false;
  bool clear_pending = false;      // the terminal is to be cleared before the next paint
  int painted_colour = -1;         // the foreground the terminal has now; -1 not known
  bool painted = false;            // anything sent to the terminal yet
  // The terminal reads UTF-8: bytes 0x80-0xFF are painted as their code page 437 glyphs.
  // Otherwise they are painted as '?', as a terminal of another character set may take some of
  // them for control codes.
  bool utf8 = true;
  // What ends each row of the final plain screen: the system's line end (console_start).
  std::string_view line_end = "\n";
};

// Chooses the mode for fd: a terminal whose TERM is set and not "dumb" gets kTerminal. The
// locale (LC_ALL, LC_CTYPE, LANG) tells whether the terminal reads UTF-8. The final plain screen
// ends its rows with the system's line end.
void console_start(Console& console, int fd);
void console_start_in_mode(Console& console, int fd, ConsoleMode mode);

void console_clear(Console& console);                         // blanks, cursor to 1,1
void console_move(Console& console, int column, int row);     // off-screen positions ignored
void console_clear_to_end_of_row(Console& console);           // the cursor stays
void console_set_colour(Console& console, int colour);        // 0 to 15
// Moves count rows from row from down to row to, as they are, blanking the rows they leave; rows
// off the screen leave it unchanged. The cursor stays.
void console_move_rows_down(Console& console, int from, int count, int to);
// Writes text at the cursor: '\a' rings the bell and shows nothing, text reaching the right edge
// goes on at column 1 of the next row, the screen scrolls at the bottom. Any other control byte
// shows as '?'.
void console_write(Console& console, std::string_view text);
// Paints what changed now, whatever the refresh rate.
void console_flush(Console& console);
// Paints what changed if the refresh interval has passed, for a writer that may go a long time
// without writing.
void console_paint_when_due(Console& console);
// Ends the console's use: the terminal gets its final paint, reset attributes and the cursor on
// the row below the last row written; a plain console writes its final screen as text.
void console_finish(Console& console);

// For an interrupt handler: leaves a terminal in its normal colours on a fresh row. Writes
// nothing else and touches no state, so it is safe to call at any moment.
void console_reset_after_interrupt(const Console& console);

// Copies text into out with every byte 0x00-0x1F and 0x7F as '?', so that data shown on the
// console cannot drive the terminal. Returns the part of out that was filled.
std::string_view sanitize_for_console(std::string_view text, std::span<char> out);

// The screen as plain text: rows 1 to the last non-blank row, trailing blanks removed, each
// ended by line_end. Returns the part of out that was filled (out of 25 * 81 bytes holds any
// screen with "\n", of 25 * 82 with CR LF).
std::string_view console_screen_text(const Console& console, std::span<char> out,
                                     std::string_view line_end = "\n");

// Writes text on fd with each "\n" as the system's line end (see text_line_end); false on a
// write error. For the lines korven writes besides the console: help, version, faults.
bool write_lines(int fd, std::string_view text);

}  // namespace korven::platform
