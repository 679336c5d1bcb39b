// Tests only: one scan of a callers log held in memory, and everything it leaves behind.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "analysis/log_scanner.h"

namespace korven::analysis {

enum class ScanPath { kFast, kByLines };

struct ScanOutcome {
  HourTally tally;
  DateRange range;
  std::string screen;        // the whole console as plain text
  std::string progress_row;  // console row 13, trailing blanks removed
  int cursor_column = 0;
  int cursor_row = 0;
  int bells = 0;
  ScanStatistics statistics;
};

// Reads the header line and scans the rest of log, through a buffer of buffer_size bytes.
inline ScanOutcome scan_log(const std::string& log, bool skip_local_logons, ScanPath path,
                            std::size_t buffer_size = 4096) {
  std::vector<char> buffer(buffer_size);
  platform::InputStream in;
  platform::open_input_memory(in, log, buffer);
  platform::Console console;
  platform::console_start_in_mode(console, -1, platform::ConsoleMode::kPlain);
  ScanOutcome outcome;
  read_log_header(in, outcome.range);
  if (path == ScanPath::kFast) {
    scan_callers_log(in, skip_local_logons, outcome.tally, outcome.range, console, outcome.statistics);
  } else {
    scan_callers_log_by_lines(in, skip_local_logons, outcome.tally, outcome.range, console,
                              outcome.statistics);
  }
  std::array<char, platform::kConsoleRows * (platform::kConsoleColumns + 1)> text{};
  outcome.screen = std::string(platform::console_screen_text(console, text));
  for (const platform::ConsoleCell& cell : console.cells[12]) {
    outcome.progress_row += cell.character;
  }
  outcome.progress_row.erase(outcome.progress_row.find_last_not_of(' ') + 1);
  outcome.cursor_column = console.column;
  outcome.cursor_row = console.row;
  outcome.bells = console.pending_bells;
  return outcome;
}

}  // namespace korven::analysis
