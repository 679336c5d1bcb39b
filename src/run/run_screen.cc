/*
 * Writes the run's messages to an 80-column console. Messages made of text, path and host-path
 * pieces go through show_message, which uses one row when they fit and otherwise breaks them at
 * the paths. It returns the next free row, and code that stacks messages passes that row on, since
 * a message can take several. WaitingLine collects what the commit reports: a wait is shown at
 * once, the other reports when asked for. Its methods share waited_ and waited_end_, which tell
 * whether a waiting line was shown and where it ended.
 */
#include "run/run_screen.h"

#include <algorithm>

#include "platform/system_conventions.h"

namespace korven::run {

// Takes at most 256 bytes at a time, so data of any length goes through one fixed buffer: 600
// bytes go out as 256, 256 and 88. Empty data writes nothing.
void write_sanitized(platform::Console& console, std::string_view data) {
  std::array<char, 256> shown{};
  while (!data.empty()) {
    std::string_view piece = data.substr(0, shown.size());
    console_write(console, platform::sanitize_for_console(piece, shown));
    data.remove_prefix(piece.size());
  }
}

void start_error_row(platform::Console& console, std::size_t visible, int row) {
  // Columns count from 1: 13 characters start at 40 - 6 = 34, after 33 blanks. From 80 characters
  // on the result is 0 or less, so the second move is skipped and the text starts at column 1. The
  // cast to long lets the value go negative instead of wrapping.
  long column = 40 - static_cast<long>(visible / 2);
  console_move(console, 1, row);
  console_clear_to_end_of_row(console);
  if (column >= 1) console_move(console, static_cast<int>(column), row);
}

namespace {

constexpr std::size_t kColumns = platform::kConsoleColumns;
constexpr std::string_view kEllipsis = "...";

// A row of a message too long for one: its words, or a path and the punctuation after it.
struct MessageRow {
  // Holds views only, so the caller's pieces must live until the rows are written.
  MessagePiece first;
  std::string_view attached;
};

// Text made of blanks alone comes back empty when a side is stripped, which show_message takes as
// no row at all.
std::string_view without_blanks_at(std::string_view text, bool front, bool back) {
  while (front && !text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (back && !text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Only kText goes out as it is. Both path kinds end in write_sanitized, because a path can hold
// control bytes.
void write_piece(platform::Console& console, const MessagePiece& piece, std::string_view text) {
  switch (piece.kind) {
    case PieceKind::kText:
      console_write(console, text);
      break;
    case PieceKind::kPath:
      write_sanitized(console, text);
      break;
    case PieceKind::kHostPath:
      write_host_path(console, text);
      break;
  }
}

void start_row(platform::Console& console, Placement placement, std::size_t visible, int row) {
  if (placement == Placement::kCentred) {
    start_error_row(console, visible, row);
  } else {
    console_move(console, 1, row);
    console_clear_to_end_of_row(console);
  }
}

// One row of a broken message; a path longer than its room keeps its first and last characters.
void show_row(platform::Console& console, Placement placement, int row,
              const MessageRow& line) {
  // The attached punctuation is taken from the row first, so that it stays beside its path: a
  // comma leaves the path 79 columns.
  const std::size_t room = kColumns - line.attached.size();
  const std::string_view text = line.first.text;
  if (line.first.kind == PieceKind::kText || text.size() <= room) {
    start_row(console, placement, text.size() + line.attached.size(), row);
    write_piece(console, line.first, text);
  } else {
    // A path of 81 with nothing attached keeps 77 characters: 38 in front and 39 at the end, which
    // gets the odd one. Kept characters, dots and attached text fill exactly 80 columns, hence
    // kColumns as the width below.
    const std::size_t kept = room - kEllipsis.size();
    const std::size_t head = kept / 2;
    start_row(console, placement, kColumns, row);
    write_piece(console, line.first, text.substr(0, head));
    console_write(console, kEllipsis);
    write_piece(console, line.first, text.substr(text.size() - (kept - head)));
  }
  console_write(console, line.attached);
}

}  // namespace

int show_message(platform::Console& console, int row, Placement placement,
                 std::span<const MessagePiece> pieces) {
  std::size_t visible = 0;
  // One byte counts as one column. A host path can be counted before its separators are changed,
  // as the change keeps its length.
  for (const MessagePiece& piece : pieces) visible += piece.text.size();
  if (visible <= kColumns) {
    start_row(console, placement, visible, row);
    for (const MessagePiece& piece : pieces) write_piece(console, piece, piece.text);
    return row + 1;
  }
  // A piece adds at most one row, so the list from show_written_in_place, with at most two pieces
  // a bulletin, fills no more than half of this array.
  std::array<MessageRow, 4 * platform::kMaxBulletins> lines{};
  std::size_t count = 0;
  bool after_path = false;
  for (std::size_t index = 0; index < pieces.size() && count < lines.size(); ++index) {
    const MessagePiece& piece = pieces[index];
    if (piece.kind != PieceKind::kText) {
      lines[count++] = {piece, {}};
      after_path = true;
      continue;
    }
    std::string_view text = piece.text;
    if (after_path) {
      // The text up to the first blank belongs to the path before it: of ", which" the comma is
      // attached and the rest goes on. Without a blank, find gives npos and min turns that into
      // the whole length. after_path is set only when a path has just been stored, so count - 1 is
      // its row.
      const std::size_t blank = std::min(text.find(' '), text.size());
      lines[count - 1].attached = text.substr(0, blank);
      text.remove_prefix(blank);
    }
    const bool path_next = index + 1 < pieces.size() && pieces[index + 1].kind != PieceKind::kText;
    // Blanks are dropped only on a side that touches a path. The ", " between two listed paths has
    // one blank left here, which is stripped to nothing and takes no row.
    text = without_blanks_at(text, after_path, path_next);
    if (!text.empty()) lines[count++] = {{text, PieceKind::kText}, {}};
    after_path = false;
  }
  for (std::size_t index = 0; index < count; ++index) {
    show_row(console, placement, row++, lines[index]);
  }
  return row;
}

int show_failure(platform::Console& console, Failure failure, std::string_view path,
                 FileKind kind, int row) {
  // The words carry the blanks that part them from the path, for the case of a single row;
  // show_message drops them where it breaks the message.
  const std::string_view verb = failure == Failure::kOpening   ? "Error Opening "
                                : failure == Failure::kReading ? "Error Reading "
                                                               : "Error Writing ";
  const std::string_view end = kind == FileKind::kInput ? " file for Input ...... Aborting!"
                                                        : " file for Output ...... Aborting!";
  console_write(console, "\a");
  const std::array<MessagePiece, 3> pieces{
      {{verb}, {path, PieceKind::kPath}, {end}}};
  row = show_message(console, row, Placement::kCentred, pieces);
  console_write(console, "\a");
  return row;
}

int show_refusal(platform::Console& console, std::string_view before, std::string_view path,
                 std::string_view after) {
  console_write(console, "\a");
  const std::array<MessagePiece, 3> pieces{{{before}, {path, PieceKind::kPath}, {after}}};
  const int row = show_message(console, kErrorRow, Placement::kCentred, pieces);
  console_write(console, "\a");
  return row;
}

int show_utf16_refusal(platform::Console& console, std::string_view path) {
  return show_refusal(console, "Error Reading ", path,
                      " file: it is UTF-16, save it as UTF-8 ...... Aborting!");
}

int show_no_reader_refusal(platform::Console& console, std::string_view path) {
  return show_refusal(console, "Error Opening ", path,
                      " file: no program reads the pipe ...... Aborting!");
}

void write_host_path(platform::Console& console, std::string_view host) {
  std::array<char, 256> shown{};
  const bool windows = platform::this_system() == platform::SystemKind::kWindows;
  while (!host.empty()) {
    const std::string_view piece = host.substr(0, shown.size());
    for (std::size_t index = 0; index < piece.size(); ++index) {
      // The swap is byte for byte, so it does not matter where the 256-byte pieces are cut. Other
      // systems keep each character as it is.
      shown[index] = windows && piece[index] == '/' ? '\\' : piece[index];
    }
    write_sanitized(console, {shown.data(), piece.size()});
    host.remove_prefix(piece.size());
  }
}

namespace {

// The next free row is not passed on, so a caller cannot tell how many rows the text took.
void show_line(platform::Console& console, int row, std::string_view text) {
  const std::array<MessagePiece, 1> pieces{{{text}}};
  show_message(console, row, Placement::kLeft, pieces);
}

void show_with_host_path(platform::Console& console, int row, std::string_view before,
                         std::string_view host) {
  const std::array<MessagePiece, 2> pieces{{{before}, {host, PieceKind::kHostPath}}};
  show_message(console, row, Placement::kLeft, pieces);
}

}  // namespace

void show_in_use(platform::Console& console, const dos::DosFileSystem* dos, int row) {
  // The mapped path is shown only when the last result is kMapped; a null dos or another result
  // gets the sentence without a path.
  if (dos != nullptr && dos->last_result() == dos::DosPathResult::kMapped) {
    show_with_host_path(console, row, "Host path in use by another program: ",
                        dos->mapped().view());
  } else {
    show_line(console, row, "The file is in use by another program, which shares it with none");
  }
}

void show_host_path(platform::Console& console, std::string_view dos_path,
                    const dos::DosFileSystem& dos, int row) {
  using dos::DosPathResult;
  // Uses the result dos holds now and does not look the path up again, so dos must still hold the
  // one for dos_path. The path itself serves only to name the drive.
  const std::string_view host = dos.mapped().view();
  switch (dos.last_result()) {
    case DosPathResult::kMapped:
      show_with_host_path(console, row, "Host path tried: ", host);
      break;
    case DosPathResult::kDriveNotMapped:
      // "D:\X" is reported as drive "D:". The size test comes first so that the index stays in
      // range for a path of one character or none.
      if (dos_path.size() >= 2 && dos_path[1] == ':') {
        const std::array<MessagePiece, 3> pieces{{{"Drive "},
                                                  {dos_path.substr(0, 2), PieceKind::kPath},
                                                  {" is not mapped to a host folder"}}};
        show_message(console, row, Placement::kLeft, pieces);
      } else {
        show_line(console, row, "No current drive is mapped for a path without a drive");
      }
      break;
    case DosPathResult::kFolderMissing:
      show_with_host_path(console, row, "Host path tried: a folder is missing in ",
                          host.empty() ? std::string_view(".") : host);
      break;
    case DosPathResult::kTooLong:
      show_line(console, row, "The host path is too long");
      break;
    case DosPathResult::kNotDosName:
      show_line(console, row, "Not a name DOS can write: no host path");
      break;
    case DosPathResult::kHighByte:
      show_line(console, row, "A name with characters DOSBox cannot open: no host path");
      break;
    case DosPathResult::kDevice:
      show_line(console, row, "A DOS device, not a file: no host path");
      break;
    case DosPathResult::kAmbiguous:
      show_line(console, row, "Two host files have this DOS name: no host path");
      break;
  }
}

namespace {

// The row to is left alone, and equal bounds clear nothing, as on the first wait, when waited_end_
// is still kErrorRow.
void clear_rows(platform::Console& console, int from, int to) {
  for (int row = from; row < to; ++row) {
    console_move(console, 1, row);
    console_clear_to_end_of_row(console);
  }
}

}  // namespace

void WaitingLine::waiting_for(std::size_t index) {
  // Only a view is kept, so the path must stay valid as long as the line can be shown again.
  waited_ = outputs_[index]->path;
  // The line before may have taken three rows and the new one may take one, so the old rows are
  // cleared while waited_end_ still marks their end.
  clear_rows(console_, kErrorRow, waited_end_);
  waited_end_ = show(kErrorRow);
  // The commit goes on waiting after this returns, so the line is flushed now.
  console_flush(console_);
}

// backup must not be null; an empty string means that no old file was kept.
void WaitingLine::not_put_back(std::size_t index, const char* backup) {
  if (not_put_back_count_ == not_put_back_.size()) return;
  NotPutBack& left = not_put_back_[not_put_back_count_++];
  left.index = index;
  // The name is copied, so the caller may reuse its buffer. One character of room is held back for
  // the zero that show_not_put_back needs to find the end.
  const std::string_view name = std::string_view(backup).substr(0, left.backup.size() - 1);
  name.copy(left.backup.data(), name.size());
  left.backup[name.size()] = '\0';
}

void WaitingLine::show_written_in_place() {
  std::array<MessagePiece, 2 * platform::kMaxBulletins> pieces{};
  std::size_t count = 0;
  for (std::size_t index = 0; index < outputs_.size() && index < in_place_.size(); ++index) {
    if (!in_place_[index]) continue;
    // The first path gets the heading and later ones the separator: "Written in place: A, B".
    pieces[count] = {count == 0 ? "Written in place: " : ", "};
    ++count;
    pieces[count++] = {outputs_[index]->path, PieceKind::kPath};
  }
  if (count == 0) return;
  // Without a wait waited_end_ is 7 and the list starts on row 8; a waiting line on rows 7 to 9
  // moves it to 10.
  show_message(console_, std::max(kErrorRow + 1, waited_end_), Placement::kLeft,
               std::span(pieces).first(count));
}

int WaitingLine::keep_above_error() {
  // No name means no wait, and the error line keeps row 7. Otherwise this must run before the
  // error line is written, because it clears from row 7 down. A waiting line of one row still
  // gives 7; one on rows 5 to 7 gives 8.
  if (waited_.empty()) return kErrorRow;
  clear_rows(console_, kErrorRow, waited_end_);
  return std::max(kErrorRow, show(kWaitedRow));
}

void WaitingLine::show_not_put_back(int row) {
  for (std::size_t index = 0; index < not_put_back_count_; ++index) {
    const NotPutBack& left = not_put_back_[index];
    const std::array<MessagePiece, 4> pieces{{{"Not put back: "},
                                              {outputs_[left.index]->path, PieceKind::kPath},
                                              {" (old file kept as "},
                                              {left.backup.data(), PieceKind::kPath}}};
    const std::array<MessagePiece, 5> with_end{
        {pieces[0], pieces[1], pieces[2], pieces[3], {")"}}};
    // Each message starts where the last one ended: four rows from row 8 put the next on row 12.
    row = left.backup[0] == '\0'
              ? show_message(console_, row, Placement::kLeft, std::span(pieces).first(2))
              : show_message(console_, row, Placement::kLeft, with_end);
  }
}

int WaitingLine::show(int row) {
  const std::array<MessagePiece, 3> pieces{{{"Waiting for "},
                                            {waited_, PieceKind::kPath},
                                            {", which another program has open"}}};
  return show_message(console_, row, Placement::kCentred, pieces);
}

void show_lacked_line(platform::Console& console, int row, std::string_view path,
                      std::uint32_t line) {
  constexpr std::string_view kAfter = " has a character code page 437 lacks, written as ?";
  std::array<char, 16> digits{};
  std::size_t start = digits.size();
  // Fills the array from its end: 307 puts 7, 3 places from the end comes 3, and start is 13.
  // Testing after the first digit makes 0 show as "0"; a 32-bit number needs at most ten digits.
  do {
    digits[--start] = static_cast<char>('0' + line % 10);
    line /= 10;
  } while (line != 0 && start > 0);
  const std::string_view number(digits.data() + start, digits.size() - start);
  // Without a separator npos + 1 wraps to 0 and the whole path is the name.
  std::string_view name = path.substr(path.find_last_of("/\\") + 1);
  // In a row of 79, " line " takes 6 columns and kAfter 50, so a three-digit number leaves 20 for
  // the name. Ten digits still leave 13, so the subtraction cannot wrap. A longer name loses its
  // front and keeps its extension.
  const std::size_t room = 79 - kAfter.size() - number.size() - 6;
  if (name.size() > room) name.remove_prefix(name.size() - room);
  start_error_row(console, name.size() + 6 + number.size() + kAfter.size(), row);
  write_sanitized(console, name);
  console_write(console, " line ");
  console_write(console, number);
  console_write(console, kAfter);
  console_flush(console);
}

void show_banner(platform::Console& console) {
  // This clears the console, so the banner must come before the run's other lines.
  console_clear(console);
  console_set_colour(console, kBannerColour);
  console_move(console, 29, 1);
  console_write(console, "Qyx Software Presents!");
  console_move(console, 18, 2);
  console_write(console, "KORVEN, Bulletin Creator for Spitfire BBS's");
  console_move(console, 18, 3);
  // The length is given by hand and must not exceed the literal's. Column 18 is 40 - 44 / 2, the
  // rule of start_error_row.
  console_write(console, std::string_view("--------------------------------------------", 44));
  console_move(console, 34, 4);
  console_write(console, "Version " KORVEN_VERSION_TEXT);
  console_set_colour(console, kRunColour);
  console_flush(console);
}

}  // namespace korven::run
