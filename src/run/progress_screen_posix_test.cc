// The progress line on a terminal while the scan runs: what a sysop sees before the scan ends.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/log_scanner.h"
#include "analysis/scan_space.h"
#include "run/progress_screen.h"
#include "tests/support/terminal_screen.h"

namespace korven::run {

using analysis::DateRange;
using analysis::HourTally;
using analysis::ScanChoices;
namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    std::array<int, 2> fds{};
    EXPECT_EQ(pipe(fds.data()), 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close_write();
    if (read_end >= 0) close(read_end);
  }
  void close_write() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }
};

// Feeds the screen whatever the console has painted so far, waiting at most `wait`.
void take_painted(int fd, testing::TerminalScreen& screen, std::chrono::milliseconds wait) {
  pollfd ready{fd, POLLIN, 0};
  std::array<char, 4096> bytes{};
  while (poll(&ready, 1, static_cast<int>(wait.count())) > 0) {
    const ssize_t got = read(fd, bytes.data(), bytes.size());
    if (got <= 0) return;
    screen.feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
    wait = std::chrono::milliseconds(0);
  }
}

TEST(ProgressLine, LabelIsPaintedBeforeAnyRecordComes) {
  // A log without a line end or a record, like /dev/zero: nothing else would paint the label.
  const std::string log(1 << 20, '\0');
  std::vector<char> buffer(4096);
  platform::InputStream in;
  platform::open_input_memory(in, log, buffer);
  Pipe terminal;
  platform::Console console;
  platform::console_start_in_mode(console, terminal.write_end, platform::ConsoleMode::kTerminal);
  HourTally tally;
  DateRange range;
  ConsoleProgress progress(console);
  analysis::scan_callers_log(in, ScanChoices{}, tally, range, progress,
                             *std::make_unique<analysis::ScanSpace>());
  testing::TerminalScreen screen(25, 80, false);
  take_painted(terminal.read_end, screen, std::chrono::milliseconds(0));
  EXPECT_EQ(screen.row_text(13), "    Processing Caller");
}

TEST(ProgressLine, LatestNumberIsPaintedWhileALongStretchWithoutRecordsIsRead) {
  // A board that wrote three records and then only other lines, for as long as it takes: the
  // third number must reach the terminal while the scan goes on.
  Pipe log;
  Pipe terminal;
  std::atomic<bool> stop{false};
  std::thread board([&] {
    std::string text = "x\r\n";
    for (int record = 1; record <= 3; ++record) {
      text += "CALLER #" + std::to_string(record) + "\r\nJane called at 10:00:00 on 03/01/94 "
              "using Node 1\r\n";
    }
    const std::string other(4000, 'o');
    while (!stop) {
      if (write(log.write_end, text.data(), text.size()) < 0) break;
      text = other + "\r\n";
    }
    log.close_write();
  });
  platform::Console console;
  platform::console_start_in_mode(console, terminal.write_end, platform::ConsoleMode::kTerminal);
  HourTally tally;
  DateRange range;
  std::thread scan([&] {
    std::vector<char> buffer(65536);
    platform::InputStream in;
    const std::string path = "/dev/fd/" + std::to_string(log.read_end);
    ASSERT_TRUE(platform::open_input_file(in, path.c_str(), buffer));
    read_log_header(in, range);
    ConsoleProgress progress(console);
  analysis::scan_callers_log(in, ScanChoices{}, tally, range, progress,
                             *std::make_unique<analysis::ScanSpace>());
    platform::close_input(in);
  });
  testing::TerminalScreen screen(25, 80, false);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (screen.row_text(13) != "    Processing Caller #3" &&
         std::chrono::steady_clock::now() < give_up) {
    take_painted(terminal.read_end, screen, std::chrono::milliseconds(100));
  }
  const std::string shown_while_scanning = screen.row_text(13);
  stop = true;
  board.join();
  scan.join();
  EXPECT_EQ(shown_while_scanning, "    Processing Caller #3");
  EXPECT_EQ(tally.total, 3u);
}

}  // namespace
}  // namespace korven::run
