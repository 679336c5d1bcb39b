/*
 * Reads a DOSBox configuration file from disk and passes it line by line to read_dosbox_line,
 * which fills the drive table. The path is checked and opened first, then blocks of bytes are
 * gathered into lines in a fixed buffer. Each note a line gives becomes a message with its line
 * number; a fault ends the reading and makes the result false, while other notes let it go on.
 */
#include "dos/dosbox_file.h"

#include <cstring>

#include "platform/system_error.h"

namespace korven::dos {

namespace {

std::string_view text_of(const char* text) { return {text, std::strlen(text)}; }

// The system's reason for the last failure, or fallback when it gave none.
std::string_view reason_or(const FixedText<200>& reason, std::string_view fallback) {
  // The result may point into reason, which must therefore outlive it.
  return reason.empty() ? fallback : reason.view();
}

bool is_folder(void* files, const char* path) {
  std::uint64_t size = 0;
  return static_cast<commit::FileSystem*>(files)->file_kind(path, size) ==
         platform::HostFileKind::kFolder;
}

// What a configuration line told; false for a fault.
bool tell_dosbox_note(DosboxMessages& messages, const char* path, std::size_t line_number,
                      const DosboxReading& reading, DosboxNote note) {
  if (note == DosboxNote::kNone) return true;
  std::array<char, 24> number{};
  std::size_t digits = 0;
  // Digits are written from the right end of the buffer: 120 puts '0', '2', '1' in the last three
  // places. The digits == 0 test makes a zero print as "0".
  for (std::size_t rest = line_number; digits == 0 || rest > 0; rest /= 10) {
    number[number.size() - ++digits] = static_cast<char>('0' + rest % 10);
  }
  const std::string_view where(number.data() + number.size() - digits, digits);
  const std::string_view drive(&reading.note_drive, 1);
  const std::string_view head = is_fault(note) ? "korven: cannot use DOSBox configuration '"
                                               : "korven: DOSBox configuration '";
  switch (note) {
    case DosboxNote::kAlreadyMounted:
      messages.tell({head, text_of(path), "', line ", where, ": drive ", drive,
                     ": is mounted already; the first mount stays, as in DOSBox"});
      break;
    case DosboxNote::kFolderMissing:
      messages.tell({head, text_of(path), "', line ", where, ": drive ", drive,
                     ": not mounted, no folder '", reading.folder.view(), "'"});
      break;
    case DosboxNote::kFolderTooLong:
      messages.tell({head, text_of(path), "', line ", where, ": drive ", drive,
                     ": not mounted, its folder is too long"});
      break;
    case DosboxNote::kByteOrderMark:
      // The line number is fixed, since read_dosbox_line looks for the mark on the first line
      // only.
      messages.tell({head, text_of(path), "', line 1: the UTF-8 byte order mark hides [autoexec] "
                     "from DOSBox; its mounts are not read"});
      break;
    case DosboxNote::kOverlay:
      messages.tell({head, text_of(path), "', line ", where, ": mount -t overlay is not known "
                     "to DOSBox 0.74"});
      break;
    case DosboxNote::kAutoexecOverflow:
      messages.tell({head, text_of(path), "', line ", where, ": [autoexec] is larger than "
                     "DOSBox takes (Autoexec.bat file overflow)"});
      break;
    case DosboxNote::kNone:
      break;
  }
  return !is_fault(note);
}

}  // namespace

bool read_dosbox_file(const char* path, std::string_view home, commit::FileSystem& files,
                      DosboxFile& file, DriveTable& drives, DosboxMessages& messages) {
  std::uint64_t size = 0;
  const platform::HostFileKind kind = files.file_kind(path, size);
  std::string_view refusal;
  if (kind == platform::HostFileKind::kRegular && size > kMaxDosboxFileSize) {
    refusal = "larger than 16 MiB";
  } else if (kind != platform::HostFileKind::kRegular &&
             kind != platform::HostFileKind::kMissing) {
    // A missing file is not refused here: open_input fails on it, and the message can then give
    // the system's own reason.
    refusal = "not a regular file";
  }
  // Declared out here because refusal may be a view into it when the message is told.
  FixedText<200> reason;
  if (refusal.empty() && !files.open_input(file.input, path, file.buffer)) {
    reason = platform::reason_text(file.input.open_failure);
    refusal = reason_or(reason, "not a readable file");
  }
  if (!refusal.empty()) {
    messages.tell({"korven: cannot read DOSBox configuration '", text_of(path), "': ", refusal});
    return false;
  }
  // Only the home folder and the folder check are set here. The section flags, first_line and the
  // counts are used as they come, so the reading must be fresh for each file.
  DosboxReading& reading = file.reading;
  reading.home = home;
  reading.folder_check = is_folder;
  reading.folder_context = &files;
  bool good = true;
  std::size_t line_number = 0;
  const auto take_line = [&](std::size_t kept, std::size_t dropped) {
    ++line_number;
    const DosboxNote note =
        read_dosbox_line(reading, {file.line.data(), kept}, drives, dropped);
    // The note is told before good is looked at, and good, once false, stays false.
    good = tell_dosbox_note(messages, path, line_number, reading, note) && good;
  };
  std::size_t kept = 0;
  std::size_t dropped = 0;
  // True while bytes have come since the last LF. It tells "a\nb", whose "b" is still to be taken,
  // from "a\n", which has no further line.
  bool pending = false;
  while (good) {
    // A block may end in the middle of a line, so kept, dropped and pending live outside the loop.
    const std::span<const char> bytes = platform::read_raw(file.input);
    if (bytes.empty()) break;
    for (std::size_t at = 0; at < bytes.size() && good; ++at) {
      const char byte = bytes[at];
      pending = true;
      if (byte == '\n') {
        take_line(kept, dropped);
        kept = dropped = 0;
        pending = false;
      } else if (kept < file.line.size()) {
        file.line[kept++] = byte;
      } else {
        // A line longer than the buffer keeps its start; the count of the rest lets
        // read_dosbox_line refuse a cut MOUNT and measure the autoexec in full.
        ++dropped;
      }
    }
  }
  // An empty block means the end or a failure; these fields tell which, and are copied before the
  // input is closed.
  const bool read_failed = file.input.failed;
  const platform::SystemReason read_failure = file.input.read_failure;
  platform::close_input(file.input);
  if (read_failed) {  // its mounts are not all known: DOSBox reads every line
    reason = platform::reason_text(read_failure);
    messages.tell({"korven: cannot read DOSBox configuration '", text_of(path), "': ",
                   reason_or(reason, "a read failed")});
    return false;
  }
  // Comes after the failure check, so a line broken off by a failed read is never run as a
  // command.
  if (good && pending) take_line(kept, dropped);
  // Worth a message but no failure: the result stays true.
  if (good && reading.mounts == 0) {
    messages.tell({"korven: DOSBox configuration '", text_of(path), "' mounts no drive"});
  }
  return good;
}

}  // namespace korven::dos
