// The run's screen: the rows it uses, and the lines and messages it shows there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "commit/bulletin_transaction.h"
#include "dos/dos_file_system.h"
#include "platform/bulletin_file.h"
#include "platform/console.h"
#include "run/run.h"

namespace korven::run {

inline constexpr int kBannerColour = 12;  // light red
inline constexpr int kRunColour = 9;      // light blue
inline constexpr int kErrorRow = 7;
inline constexpr int kRecoveredRow = 11;
inline constexpr int kWaitedRow = 5;   // the waiting line of a wait that ended in failure
inline constexpr int kLackedRow = 21;  // to 23: the lines whose characters code page 437 lacks

enum class FileKind { kOutput = 0, kInput = 1 };
enum class Failure { kOpening, kReading, kWriting };

// Writes data on the console with its control bytes shown as '?', a piece at a time.
void write_sanitized(platform::Console& console, std::string_view data);

// Clears a row (7, the error line's) and puts the cursor where a line of visible characters is
// centred on it.
void start_error_row(platform::Console& console, std::size_t visible, int row = kErrorRow);

// A part of a message: the system's own words, a path as the settings or the command line give
// it, or a host path (written with the system's separator).
enum class PieceKind { kText, kPath, kHostPath };
struct MessagePiece {
  std::string_view text;
  PieceKind kind = PieceKind::kText;
};
enum class Placement { kCentred, kLeft };

// Writes a message from row on and returns the row below its last one. A message that fits in 80
// columns is one row; a longer one gives each path a row of its own, with the punctuation that
// follows it, and the words between them rows of their own (the blanks at a break dropped). A
// path that cannot fit even on its own row is shortened in the middle: its first and last
// characters with "..." between.
int show_message(platform::Console& console, int row, Placement placement,
                 std::span<const MessagePiece> pieces);

// The error line from row 7 (or row), centred: "Error VERB PATH file for KIND ...... Aborting!".
// Returns the row below it.
int show_failure(platform::Console& console, Failure failure, std::string_view path,
                 FileKind kind, int row = kErrorRow);

// An error line from row 7 that says why the file is refused, centred as show_failure's.
int show_refusal(platform::Console& console, std::string_view before, std::string_view path,
                 std::string_view after);

// A text file saved as UTF-16.
int show_utf16_refusal(platform::Console& console, std::string_view path);

// A bulletin that is a named pipe no program reads.
int show_no_reader_refusal(platform::Console& console, std::string_view path);

// A host path as the system writes it: on Windows with backslashes only.
void write_host_path(platform::Console& console, std::string_view host);

// From row (below the error line) for a file that is there but held by another program.
void show_in_use(platform::Console& console, const dos::DosFileSystem* dos, int row);

// From row (below the error line) of a DOS path: the host path that was tried, or why there
// was none.
void show_host_path(platform::Console& console, std::string_view dos_path,
                    const dos::DosFileSystem& dos, int row);

// On a row from 21: the line of the settings or colour file (its name shown) that held a
// character code page 437 lacks, written as '?' in the bulletins.
void show_lacked_line(platform::Console& console, int row, std::string_view path,
                      std::uint32_t line);

// The banner on rows 1 to 4; the console is left in the run's colour.
void show_banner(platform::Console& console);

// While the commit waits for a bulletin that another program (a caller reading it) holds open,
// row 7 says which one. The line stays, so that the screen of a run that waited says so; when
// the wait was in vain it moves up, above the error line that takes its row. Below the error
// line, a bulletin that a failed commit could not put back gets a line of its own; below the
// waiting line of a run that ended well, the bulletins written over their old files in place
// (which a caller reading one then may have seen in part) one line together.
class WaitingLine final : public commit::CommitWatcher {
 public:
  WaitingLine(platform::Console& console, std::span<const OutputFile* const> outputs)
      : console_(console), outputs_(outputs) {}

  void waiting_for(std::size_t index) override;
  void written_in_place(std::size_t index) override { in_place_[index] = true; }
  void not_put_back(std::size_t index, const char* backup) override;

  void show_written_in_place();
  // When the wait was in vain, the line moves up above the error line. Returns the error line's
  // row: 7, or the row below a waiting line too long for rows 5 and 6.
  int keep_above_error();
  // From row, below the error line: the bulletins that were not put back.
  void show_not_put_back(int row);

 private:
  struct NotPutBack {
    std::size_t index = 0;
    std::array<char, platform::kPathRoom> backup{};  // "" for none
  };

  int show(int row);

  platform::Console& console_;
  std::span<const OutputFile* const> outputs_;
  std::array<bool, platform::kMaxBulletins> in_place_{};
  std::array<NotPutBack, platform::kMaxBulletins> not_put_back_{};
  std::size_t not_put_back_count_ = 0;
  std::string_view waited_;
  int waited_end_ = kErrorRow;  // the row below the waiting line on row 7
};

}  // namespace korven::run
