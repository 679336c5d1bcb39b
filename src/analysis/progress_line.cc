#include "analysis/progress_line.h"

#include <span>

namespace korven::analysis {

namespace {

constexpr int kProgressRow = 13;
constexpr int kProgressLabelColumn = 5;
constexpr int kProgressNumberColumn = 23;
constexpr std::string_view kProgressLabel = "Processing Caller ";

}  // namespace

void start_progress_line(platform::Console& console) {
  platform::console_move(console, 1, kProgressRow);
  platform::console_clear_to_end_of_row(console);
  platform::console_move(console, kProgressLabelColumn, kProgressRow);
  platform::console_write(console, kProgressLabel);
  platform::console_flush(console);
}

void show_progress(platform::Console& console, ProgressField& progress) {
  if (progress.unshown == 0) return;
  std::array<char, 1 + kCallerNumberLength> safe{};
  const std::string_view shown = platform::sanitize_for_console(
      std::string_view(progress.cells.data(), progress.touched), safe);
  platform::console_move(console, kProgressNumberColumn, kProgressRow);
  platform::console_write(console, shown);
  platform::console_move(console, kProgressNumberColumn + static_cast<int>(progress.last),
                         kProgressRow);
  progress.unshown = 0;
}

void keep_progress_moving(platform::Console& console, ProgressField& progress) {
  show_progress(console, progress);
  platform::console_paint_when_due(console);
}

void write_caller_number(platform::Console& console, std::string_view rest,
                         FixedText<kCallerNumberLength>& caller_number) {
  std::array<char, kCallerNumberLength> number{};
  std::size_t length = 0;
  for (const char character : rest) {
    if (character == ' ') continue;
    if (length == number.size()) break;
    number[length++] = character;
  }
  caller_number.assign(std::string_view(number.data(), length));
  std::array<char, 1 + kCallerNumberLength> shown{'#'};
  const std::string_view safe = platform::sanitize_for_console(
      caller_number.view(), std::span<char>(shown).subspan(1));
  platform::console_move(console, kProgressNumberColumn, kProgressRow);
  platform::console_write(console, std::string_view(shown.data(), 1 + safe.size()));
}

}  // namespace korven::analysis
