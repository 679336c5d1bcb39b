/*
 * Draws the label once and flushes it, then places each new set of numbers without a flush,
 * leaving that to the console's own timing in keep_moving.
 */
#include "run/progress_screen.h"

#include <array>

namespace korven::run {

namespace {

constexpr int kProgressLabelColumn = 5;
// The label's 18 characters start at column 5, so the numbers follow at 5 + 18 = 23.
constexpr int kProgressNumberColumn = 23;
constexpr std::string_view kProgressLabel = "Processing Caller ";

}  // namespace

void ConsoleProgress::begin() {
  if (row_ == 0) return;
  platform::console_move(console_, 1, row_);
  platform::console_clear_to_end_of_row(console_);
  platform::console_move(console_, kProgressLabelColumn, row_);
  platform::console_write(console_, kProgressLabel);
  platform::console_flush(console_);
}

void ConsoleProgress::show(std::string_view cells, std::size_t latest) {
  if (row_ == 0) return;
  std::array<char, 1 + analysis::kCallerNumberLength> safe{};
  platform::console_move(console_, kProgressNumberColumn, row_);
  platform::console_write(console_, platform::sanitize_for_console(cells, safe));
  // An offset of 2 puts the cursor at column 25.
  platform::console_move(console_, kProgressNumberColumn + static_cast<int>(latest),
                         row_);
}

void ConsoleProgress::keep_moving() { platform::console_paint_when_due(console_); }

}  // namespace korven::run
