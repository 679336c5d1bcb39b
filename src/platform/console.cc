/*
 * Keeps a text screen in memory as a grid of coloured cells and shows it on a descriptor. Writes,
 * moves and clears change only the grid, the cursor and the dirty flags of the rows; on a
 * terminal, a paint later sends the dirty rows as escape sequences. In plain mode nothing is sent
 * until console_finish, which writes the final screen as lines of text. Starting resets the whole
 * state, so it comes before any other call, and finishing takes effect once per start. Rows and
 * columns are 1-based in the calls and the stored cursor, 0-based as indexes into the cells.
 */
#include "platform/console.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/code_page_437.h"
#include "platform/file_descriptor.h"
#include "platform/system_conventions.h"
#include "platform/terminal.h"

namespace korven::platform {

namespace {

// The scanner writes once per caller record, millions of times, so the terminal is repainted at
// most every kPaintIntervalNs and the clock is read only every kWritesPerClockCheck writes.
constexpr long long kPaintIntervalNs = 50'000'000;
// Counts calls of console_write, not bytes. Fewer than 64 writes before a pause can therefore stay
// unpainted until a flush, console_paint_when_due or the finish.
constexpr unsigned kWritesPerClockCheck = 64;

// SGR foreground number of each PC text colour.
constexpr std::array<int, 16> kSgrForeground = {30, 34, 32, 36, 31, 35, 33, 37,
                                                90, 94, 92, 96, 91, 95, 93, 97};

// Bytes from 0x80 up are not controls here: they are code page 437 glyphs and keep their cell.
constexpr bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// A console that cannot be shown is no reason to stop the run: write errors are dropped.
void write_all(int fd, const char* bytes, std::size_t size) {
  static_cast<void>(write_to_descriptor(fd, std::string_view(bytes, size)));
}

// Collects the bytes of one paint, so that a paint costs a few write calls.
struct TerminalOutput {
  int fd;
  bool utf8;
  std::array<char, 4096> bytes{};
  std::size_t used = 0;

  void send() {
    // With a negative descriptor the bytes are dropped, but the buffer is still emptied so that
    // painting goes on as usual.
    if (fd >= 0) write_all(fd, bytes.data(), used);
    used = 0;
  }
  // The copy has no check of its own after the send, so one text must never be longer than the
  // whole buffer; the callers pass short sequences and single glyphs.
  void put(std::string_view text) {
    if (bytes.size() - used < text.size()) send();
    std::memcpy(bytes.data() + used, text.data(), text.size());
    used += text.size();
  }
  // Fills the digits from the end backwards: 25 puts '5' in the last place and '2' before it, then
  // sends those two. The loop runs at least once, so 0 gives one digit; a negative value is sent
  // as 0.
  void put_number(int value) {
    std::array<char, 12> digits{};
    std::size_t start = digits.size();
    auto rest = static_cast<unsigned>(value < 0 ? 0 : value);
    do {
      digits[--start] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest > 0);
    put(std::string_view(digits.data() + start, digits.size() - start));
  }
  // The escape sequence takes the row first, so move_to(1, 25) sends ESC[25;1H.
  void move_to(int column, int row) {
    put("\x1B[");
    put_number(row);
    put(";");
    put_number(column);
    put("H");
  }
  void put_glyph(unsigned char byte) {
    if (byte < 0x80 || !utf8) {
      const char plain = byte < 0x80 ? static_cast<char>(byte) : '?';
      put(std::string_view(&plain, 1));
      return;
    }
    // The terminal gets the byte as UTF-8, so a byte from data never reaches it raw and one byte
    // always fills one cell.
    const Utf8Bytes encoded = utf8_of(kCp437High[byte - 0x80u]);
    put(std::string_view(encoded.bytes.data(), encoded.size));
  }
};

using ConsoleRow = std::array<ConsoleCell, kConsoleColumns>;

// Columns of the row up to its last non-blank cell.
int used_columns(const ConsoleRow& row) {
  // A blank counts as unused whatever its colour, and a row of blanks gives 0.
  int used = kConsoleColumns;
  while (used > 0 && row[static_cast<std::size_t>(used - 1)].character == ' ') --used;
  return used;
}

int used_rows(const Console& console) {
  int used = kConsoleRows;
  while (used > 0 && used_columns(console.cells[static_cast<std::size_t>(used - 1)]) == 0) --used;
  return used;
}

void blank(ConsoleRow& row, std::size_t from, std::uint8_t colour) {
  for (std::size_t column = from; column < row.size(); ++column) row[column] = {' ', colour};
}

void scroll_up(Console& console) {
  for (std::size_t row = 1; row < console.cells.size(); ++row) {
    console.cells[row - 1] = console.cells[row];
  }
  blank(console.cells.back(), 0, console.colour);
  // The terminal itself is not scrolled. Every row now holds other text, so all of them must be
  // painted again.
  console.dirty.fill(true);
}

// Blanks take no colour: the foreground of a blank does not show and the background never changes.
void paint_row(Console& console, TerminalOutput& out, int row_number) {
  const ConsoleRow& row = console.cells[static_cast<std::size_t>(row_number - 1)];
  const int used = used_columns(row);
  out.move_to(1, row_number);
  for (int column = 0; column < used; ++column) {
    const ConsoleCell& cell = row[static_cast<std::size_t>(column)];
    // The painted colour carries over from row to row and from paint to paint, so a red A, a blank
    // and a red B cost one colour sequence at most.
    if (cell.character != ' ' && cell.colour != console.painted_colour) {
      out.put("\x1B[");
      out.put_number(kSgrForeground[cell.colour & 15u]);
      out.put("m");
      console.painted_colour = cell.colour;
    }
    out.put_glyph(static_cast<unsigned char>(cell.character));
  }
  // Erases what an earlier paint left to the right. A full row has nothing to erase, and terminals
  // commonly keep the cursor on the last cell there, so the erase would wipe its character.
  if (used < kConsoleColumns) out.put("\x1B[K");
}

void paint(Console& console, TerminalOutput& out) {
  bool changed = false;
  // The flag is reset below, so its value is kept for the loop, which skips rows that the screen
  // erase has already made blank.
  const bool cleared = console.clear_pending;
  if (cleared) {
    out.put("\x1B[H\x1B[2J");
    console.clear_pending = false;
    changed = true;
  }
  for (int row = 1; row <= kConsoleRows; ++row) {
    auto& dirty = console.dirty[static_cast<std::size_t>(row - 1)];
    if (!dirty) continue;
    dirty = false;
    if (cleared && used_columns(console.cells[static_cast<std::size_t>(row - 1)]) == 0) continue;
    paint_row(console, out, row);
    changed = true;
  }
  for (; console.pending_bells > 0; --console.pending_bells) out.put("\a");
  if (changed) console.painted = true;
  // The cursor is left alone until something has been painted, so bells by themselves do not move
  // it.
  if (console.painted) out.move_to(console.column, console.row);
  console.last_paint_ns = monotonic_ns();
}

void paint_now(Console& console) {
  TerminalOutput out{console.fd, console.utf8};
  paint(console, out);
  out.send();
}

}  // namespace

void console_start(Console& console, int fd) {
  console_start_in_mode(console, fd,
                        is_vt_terminal(fd) ? ConsoleMode::kTerminal : ConsoleMode::kPlain);
  // Must follow console_start_in_mode, which replaces the whole Console and would undo these two
  // settings.
  console.utf8 = terminal_reads_utf8();
  console.line_end = text_line_end(this_system());
}

void console_start_in_mode(Console& console, int fd, ConsoleMode mode) {
  console = Console{};
  console.fd = fd;
  console.mode = mode;
  console.started = true;
}

void console_clear(Console& console) {
  for (auto& row : console.cells) blank(row, 0, console.colour);
  console.column = 1;
  console.row = 1;
  console.dirty.fill(true);
  // The terminal is erased only at the next paint, so a clear followed by new text appears in one
  // go.
  console.clear_pending = true;
}

void console_move(Console& console, int column, int row) {
  // A position outside the grid is ignored and the cursor stays put. The other functions index the
  // cells by the cursor without a check and rely on this.
  if (column < 1 || column > kConsoleColumns || row < 1 || row > kConsoleRows) return;
  console.column = column;
  console.row = row;
}

void console_clear_to_end_of_row(Console& console) {
  const auto row = static_cast<std::size_t>(console.row - 1);
  blank(console.cells[row], static_cast<std::size_t>(console.column - 1), console.colour);
  console.dirty[row] = true;
}

void console_set_colour(Console& console, int colour) {
  if (colour < 0 || colour > 15) return;
  console.colour = static_cast<std::uint8_t>(colour);
}

void console_move_rows_down(Console& console, int from, int count, int to) {
  if (from < 1 || count < 1 || to <= from || to + count - 1 > kConsoleRows) return;
  // Goes from the last row up because the ranges may overlap. With from 3, count 4 and to 5, row 6
  // goes to 8, then 5 to 7, 4 to 6 and 3 to 5; the other way round, row 3 would overwrite row 5
  // before it was copied.
  for (int index = count - 1; index >= 0; --index) {
    const auto target = static_cast<std::size_t>(to + index - 1);
    console.cells[target] = console.cells[static_cast<std::size_t>(from + index - 1)];
    console.dirty[target] = true;
  }
  // Blanks only the source rows that no moved row has covered: rows 3 and 4 in the same example.
  for (int row = from; row < from + count && row < to; ++row) {
    const auto left = static_cast<std::size_t>(row - 1);
    blank(console.cells[left], 0, console.colour);
    console.dirty[left] = true;
  }
}

// No control byte acts on the cursor: a bell is counted, and any other, a newline included, is
// stored as '?'. Text moves to the next row only by filling the current one.
void console_write(Console& console, std::string_view text) {
  auto row = static_cast<std::size_t>(console.row - 1);
  auto column = static_cast<std::size_t>(console.column - 1);
  console.dirty[row] = true;
  // The common case, printable text that stays inside the row, kept to a tight loop.
  const std::uint8_t colour = console.colour;
  ConsoleCell* const cells = console.cells[row].data();
  // Leaves out the last column, so the fast loop can never need to wrap; a character for that
  // column is left to the loop below.
  const std::size_t room = kConsoleColumns - 1 - column;
  const std::size_t easy = text.size() < room ? text.size() : room;
  std::size_t done = 0;
  for (; done < easy; ++done) {
    const char character = text[done];
    if (is_control(static_cast<unsigned char>(character))) break;
    cells[column + done] = {character, colour};
  }
  column += done;
  for (char character : text.substr(done)) {
    if (is_control(static_cast<unsigned char>(character))) {
      if (character == '\a') {
        // A bell fills no cell. The cap keeps a flood of them from growing the count, and the next
        // paint, without limit.
        if (console.pending_bells < 1'000'000) ++console.pending_bells;
        continue;
      }
      character = '?';
    }
    console.cells[row][column] = {character, colour};
    // Wraps as soon as the last column is filled, so the stored cursor is always a real cell.
    // Filling the last cell of the last row thus scrolls at once.
    if (++column < kConsoleColumns) continue;
    column = 0;
    if (row + 1 < kConsoleRows) {
      ++row;
    } else {
      scroll_up(console);
    }
    console.dirty[row] = true;
  }
  // Stored before any paint below, which places the terminal's cursor from these fields.
  console.row = static_cast<int>(row) + 1;
  console.column = static_cast<int>(column) + 1;

  if (console.mode != ConsoleMode::kTerminal) return;
  if (++console.writes_since_check < kWritesPerClockCheck) return;
  console.writes_since_check = 0;
  if (monotonic_ns() - console.last_paint_ns >= kPaintIntervalNs) paint_now(console);
}

void console_flush(Console& console) {
  if (console.mode == ConsoleMode::kTerminal) paint_now(console);
}

void console_paint_when_due(Console& console) {
  if (console.mode != ConsoleMode::kTerminal) return;
  // Reads the clock on every call, unlike console_write, so a caller that has stopped writing can
  // still get its last changes shown.
  if (monotonic_ns() - console.last_paint_ns >= kPaintIntervalNs) paint_now(console);
}

void console_finish(Console& console) {
  if (!console.started) return;
  console.started = false;
  if (console.mode == ConsoleMode::kPlain) {
    std::array<char, kConsoleRows * (kConsoleColumns + 2)> text{};
    const std::string_view screen = console_screen_text(console, text, console.line_end);
    if (console.fd >= 0) write_all(console.fd, screen.data(), screen.size());
    return;
  }
  TerminalOutput out{console.fd, console.utf8};
  paint(console, out);
  if (console.painted) {
    out.put("\x1B[0m");
    // No cell has colour -1, so a paint after this reset would send its colour again.
    console.painted_colour = -1;
    // Leaves the cursor on the first row under the text, so later output does not overwrite it.
    // When the last row is in use there is none, and a newline from that row makes room instead.
    const int below = used_rows(console) + 1;
    if (below <= kConsoleRows) {
      out.move_to(1, below);
    } else {
      out.move_to(1, kConsoleRows);
      out.put("\n");
    }
  }
  out.send();
}

void console_reset_after_interrupt(const Console& console) {
  if (console.mode == ConsoleMode::kTerminal && console.fd >= 0) {
    static_cast<void>(write_to_descriptor(console.fd, "\x1B[0m\r\n"));
  }
}

std::string_view sanitize_for_console(std::string_view text, std::span<char> out) {
  // Text longer than out is cut. The result points into out, so it lasts only as long as that
  // buffer.
  const std::size_t size = text.size() < out.size() ? text.size() : out.size();
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = is_control(static_cast<unsigned char>(text[i])) ? '?' : text[i];
  }
  return {out.data(), size};
}

std::string_view console_screen_text(const Console& console, std::span<char> out,
                                     std::string_view line_end) {
  std::size_t used = 0;
  const int rows = used_rows(console);
  for (int row = 0; row < rows; ++row) {
    const ConsoleRow& cells = console.cells[static_cast<std::size_t>(row)];
    const auto columns = static_cast<std::size_t>(used_columns(cells));
    // Stops before a row that would not fit together with its line end, so the text never ends in
    // part of a row.
    if (out.size() - used < columns + line_end.size()) break;
    for (std::size_t column = 0; column < columns; ++column) {
      out[used++] = cells[column].character;
    }
    for (char c : line_end) out[used++] = c;
  }
  return {out.data(), used};
}

bool write_lines(int fd, std::string_view text) {
  const std::string_view line_end = text_line_end(this_system());
  std::array<char, 1024> piece{};
  std::size_t used = 0;
  for (char c : text) {
    // Makes room for a whole line end before each character, so neither branch below can run past
    // the piece.
    if (piece.size() - used < line_end.size()) {
      if (!write_to_descriptor(fd, {piece.data(), used})) return false;
      used = 0;
    }
    if (c == '\n') {
      for (char end : line_end) piece[used++] = end;
    } else {
      piece[used++] = c;
    }
  }
  return write_to_descriptor(fd, {piece.data(), used});
}

}  // namespace korven::platform
