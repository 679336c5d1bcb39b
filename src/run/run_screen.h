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

// The error line on row 7, centred: the visible text is the path, the kind word and 41 more.
void show_failure(platform::Console& console, Failure failure, std::string_view path,
                  FileKind kind);

// An error line on row 7 that says why the file is refused, centred as show_failure's.
void show_refusal(platform::Console& console, std::string_view before, std::string_view path,
                  std::string_view after);

// A text file saved as UTF-16.
void show_utf16_refusal(platform::Console& console, std::string_view path);

// A bulletin that is a named pipe no program reads.
void show_no_reader_refusal(platform::Console& console, std::string_view path);

// A host path as the system writes it: on Windows with backslashes only.
void write_host_path(platform::Console& console, std::string_view host);

// Below the error line of a file that is there but held by another program.
void show_in_use(platform::Console& console, const dos::DosFileSystem* dos);

// Below the error line of a DOS path: the host path that was tried, or why there was none.
void show_host_path(platform::Console& console, std::string_view dos_path,
                    const dos::DosFileSystem& dos);

// On a row from 21: the line of the settings or colour file (its name shown) that held a
// character code page 437 lacks, written as '?' in the bulletins.
void show_lacked_line(platform::Console& console, int row, std::string_view path,
                      std::uint32_t line);

// The banner on rows 1 to 4; the console is left in the run's colour.
void show_banner(platform::Console& console);

// While the commit waits for a bulletin that another program (a caller reading it) holds open,
// row 7 says which one. The line stays, so that the screen of a run that waited says so; when
// the wait was in vain it moves up, above the error line that takes its row. Below that, a
// bulletin that a failed commit could not put back gets a line of its own, and the bulletins
// written over their old files in place (which a caller reading one then may have seen in part)
// one line together.
class WaitingLine final : public commit::CommitWatcher {
 public:
  WaitingLine(platform::Console& console, std::span<const OutputFile* const> outputs)
      : console_(console), outputs_(outputs) {}

  void waiting_for(std::size_t index) override {
    waited_ = outputs_[index]->path;
    show(kErrorRow);
    console_flush(console_);
  }

  void written_in_place(std::size_t index) override { in_place_[index] = true; }

  void not_put_back(std::size_t index, const char* backup) override {
    console_move(console_, 1, kErrorRow + 1 + static_cast<int>(not_put_back_++));
    console_write(console_, "Not put back: ");
    write_sanitized(console_, outputs_[index]->path);
    if (backup[0] != '\0') {
      console_write(console_, " (old file kept as ");
      write_sanitized(console_, backup);
      console_write(console_, ")");
    }
  }

  void show_written_in_place() {
    bool first = true;
    for (std::size_t index = 0; index < outputs_.size(); ++index) {
      if (!in_place_[index]) continue;
      if (first) {
        console_move(console_, 1, kErrorRow + 1);
        console_write(console_, "Written in place: ");
      } else {
        console_write(console_, ", ");
      }
      write_sanitized(console_, outputs_[index]->path);
      first = false;
    }
  }

  // When the wait was in vain, the line moves up above the error line that takes its row.
  void keep_above_error() {
    if (waited_.empty()) return;
    show(kWaitedRow);
  }

 private:
  void show(int row) {
    constexpr std::string_view kBefore = "Waiting for ";
    constexpr std::string_view kAfter = ", which another program has open";
    start_error_row(console_, kBefore.size() + waited_.size() + kAfter.size(), row);
    console_write(console_, kBefore);
    write_sanitized(console_, waited_);
    console_write(console_, kAfter);
  }

  platform::Console& console_;
  std::span<const OutputFile* const> outputs_;
  std::array<bool, platform::kMaxBulletins> in_place_{};
  std::size_t not_put_back_ = 0;
  std::string_view waited_;
};

}  // namespace korven::run
