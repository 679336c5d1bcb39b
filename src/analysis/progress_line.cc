/*
 * Passes caller numbers to the sink, either as kept cells that may cover several records or as one
 * report for a single record.
 */
#include "analysis/progress_line.h"

namespace korven::analysis {

void show_progress(ProgressSink& sink, ProgressField& progress) {
  if (progress.unshown == 0) return;
  sink.show(std::string_view(progress.cells.data(), progress.touched), progress.last);
  progress.unshown = 0;
}

void keep_progress_moving(ProgressSink& sink, ProgressField& progress) {
  show_progress(sink, progress);
  sink.keep_moving();
}

void report_caller_number(ProgressSink& sink, std::string_view rest) {
  std::array<char, 1 + kCallerNumberLength> shown{'#'};
  std::size_t length = 1;
  for (const char character : rest) {
    if (character == ' ') continue;
    // Spaces are skipped before this check and use up no cell, so 50 other characters fit after
    // the '#'.
    if (length == shown.size()) break;
    shown[length++] = character;
  }
  sink.show(std::string_view(shown.data(), length), length);
}

}  // namespace korven::analysis
