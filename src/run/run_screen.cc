#include "run/run_screen.h"

#include "platform/system_conventions.h"

namespace korven::run {

void write_sanitized(platform::Console& console, std::string_view data) {
  std::array<char, 256> shown{};
  while (!data.empty()) {
    std::string_view piece = data.substr(0, shown.size());
    console_write(console, platform::sanitize_for_console(piece, shown));
    data.remove_prefix(piece.size());
  }
}

void start_error_row(platform::Console& console, std::size_t visible, int row) {
  long column = 40 - static_cast<long>(visible / 2);
  console_move(console, 1, row);
  console_clear_to_end_of_row(console);
  if (column >= 1) console_move(console, static_cast<int>(column), row);
}

void show_failure(platform::Console& console, Failure failure, std::string_view path,
                  FileKind kind) {
  std::string_view verb = failure == Failure::kOpening   ? "Opening"
                          : failure == Failure::kReading ? "Reading"
                                                         : "Writing";
  std::string_view word = kind == FileKind::kInput ? "Input" : "Output";
  start_error_row(console, path.size() + word.size() + 41);
  console_write(console, "\aError ");
  console_write(console, verb);
  console_write(console, " ");
  write_sanitized(console, path);
  console_write(console, " file for ");
  console_write(console, word);
  console_write(console, " ...... Aborting!\a");
}

void show_refusal(platform::Console& console, std::string_view before, std::string_view path,
                  std::string_view after) {
  start_error_row(console, before.size() + path.size() + after.size());
  console_write(console, "\a");
  console_write(console, before);
  write_sanitized(console, path);
  console_write(console, after);
  console_write(console, "\a");
}

void show_utf16_refusal(platform::Console& console, std::string_view path) {
  show_refusal(console, "Error Reading ", path,
               " file: it is UTF-16, save it as UTF-8 ...... Aborting!");
}

void show_no_reader_refusal(platform::Console& console, std::string_view path) {
  show_refusal(console, "Error Opening ", path,
               " file: no program reads the pipe ...... Aborting!");
}

void write_host_path(platform::Console& console, std::string_view host) {
  std::array<char, 256> shown{};
  const bool windows = platform::this_system() == platform::SystemKind::kWindows;
  while (!host.empty()) {
    const std::string_view piece = host.substr(0, shown.size());
    for (std::size_t index = 0; index < piece.size(); ++index) {
      shown[index] = windows && piece[index] == '/' ? '\\' : piece[index];
    }
    write_sanitized(console, {shown.data(), piece.size()});
    host.remove_prefix(piece.size());
  }
}

void show_in_use(platform::Console& console, const dos::DosFileSystem* dos) {
  console_move(console, 1, kErrorRow + 2);
  if (dos != nullptr && dos->last_result() == dos::DosPathResult::kMapped) {
    console_write(console, "Host path in use by another program: ");
    write_host_path(console, dos->mapped().view());
  } else {
    console_write(console, "The file is in use by another program, which shares it with none");
  }
}

void show_host_path(platform::Console& console, std::string_view dos_path,
                    const dos::DosFileSystem& dos) {
  using dos::DosPathResult;
  console_move(console, 1, kErrorRow + 2);
  const std::string_view host = dos.mapped().view();
  switch (dos.last_result()) {
    case DosPathResult::kMapped:
      console_write(console, "Host path tried: ");
      write_host_path(console, host);
      break;
    case DosPathResult::kDriveNotMapped:
      if (dos_path.size() >= 2 && dos_path[1] == ':') {
        console_write(console, "Drive ");
        write_sanitized(console, dos_path.substr(0, 2));
        console_write(console, " is not mapped to a host folder");
      } else {
        console_write(console, "No current drive is mapped for a path without a drive");
      }
      break;
    case DosPathResult::kFolderMissing:
      console_write(console, "Host path tried: a folder is missing in ");
      write_host_path(console, host.empty() ? std::string_view(".") : host);
      break;
    case DosPathResult::kTooLong:
      console_write(console, "The host path is too long");
      break;
    case DosPathResult::kNotDosName:
      console_write(console, "Not a name DOS can write: no host path");
      break;
    case DosPathResult::kHighByte:
      console_write(console, "A name with characters DOSBox cannot open: no host path");
      break;
    case DosPathResult::kDevice:
      console_write(console, "A DOS device, not a file: no host path");
      break;
    case DosPathResult::kAmbiguous:
      console_write(console, "Two host files have this DOS name: no host path");
      break;
  }
}

void show_lacked_line(platform::Console& console, int row, std::string_view path,
                      std::uint32_t line) {
  constexpr std::string_view kAfter = " has a character code page 437 lacks, written as ?";
  std::array<char, 16> digits{};
  std::size_t start = digits.size();
  do {
    digits[--start] = static_cast<char>('0' + line % 10);
    line /= 10;
  } while (line != 0 && start > 0);
  const std::string_view number(digits.data() + start, digits.size() - start);
  std::string_view name = path.substr(path.find_last_of("/\\") + 1);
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
  console_clear(console);
  console_set_colour(console, kBannerColour);
  console_move(console, 29, 1);
  console_write(console, "Qyx Software Presents!");
  console_move(console, 18, 2);
  console_write(console, "KORVEN, Bulletin Creator for Spitfire BBS's");
  console_move(console, 18, 3);
  console_write(console, std::string_view("--------------------------------------------", 44));
  console_move(console, 34, 4);
  console_write(console, "Version " KORVEN_VERSION_TEXT);
  console_set_colour(console, kRunColour);
  console_flush(console);
}

}  // namespace korven::run
