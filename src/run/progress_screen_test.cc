// The scan's progress as the console shows it on row 13.
#include "run/progress_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/log_scanner.h"
#include "analysis/scan_space.h"

namespace korven::run {
namespace {

std::string row_13(const platform::Console& console) {
  std::string row;
  for (const platform::ConsoleCell& cell : console.cells[12]) row += cell.character;
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// A log scanned both ways onto the console: the label, the numbers over what longer ones left,
// control bytes shown as '?' and no bell rung, the cursor after the latest number.
TEST(ConsoleProgress, RowThirteenAfterAScan) {
  const std::string log =
      ">>> header\r\nCALLER #1234567890\r\nJane called at 10:00:00 on 03/01/94 using Node 1\r\n"
      "CALLER #1\a2\x1B[2J\r\nJane called at 11:00:00 on 03/01/94 using Node 1\r\n";
  for (const bool by_lines : {false, true}) {
    SCOPED_TRACE(by_lines ? "by lines" : "fast");
    std::vector<char> buffer(4096);
    platform::InputStream in;
    platform::open_input_memory(in, log, buffer);
    platform::Console console;
    platform::console_start_in_mode(console, -1, platform::ConsoleMode::kPlain);
    platform::console_move(console, 9, 13);
    platform::console_write(console, "left from before the scan");
    analysis::HourTally tally;
    analysis::DateRange range;
    analysis::read_log_header(in, range);
    ConsoleProgress progress(console);
    analysis::ScanPlan plan;
    plan.by_lines = by_lines;
    analysis::scan_callers_log(in, analysis::ScanChoices{}, tally, range, progress,
                               *std::make_unique<analysis::ScanSpace>(), plan);
    EXPECT_EQ(row_13(console), "    Processing Caller #1?2?[2J890");
    EXPECT_EQ(console.column, 23 + 8);
    EXPECT_EQ(console.row, 13);
    EXPECT_EQ(console.pending_bells, 0);
    EXPECT_EQ(tally.total, 2u);
  }
}

}  // namespace
}  // namespace korven::run
