// The run on a terminal while its commit waits for a bulletin that another program holds: what
// the sysop sees before the wait is over.
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "run/run.h"
#include "tests/support/board.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/terminal_screen.h"

namespace korven::run {
namespace {

using platform::BulletinFile;
using platform::StepOutcome;

// The memory file system's steps, with its first placings busy, as of a file another program
// holds open; each pause of the wait calls paused.
class BusySteps final : public platform::BulletinSteps {
 public:
  // Keeps inner by reference, so inner must outlive this object. busy_placings counts calls of
  // place over the whole commit, not for each bulletin: with 2, the first two calls answer kBusy
  // and the third reaches inner. Only place and pause behave differently from inner; the other
  // steps pass straight through.
  BusySteps(platform::BulletinSteps& inner, int busy_placings, std::function<void()> paused)
      : inner_(inner), busy_placings_(busy_placings), paused_(std::move(paused)) {}

  platform::PathLeadsTo resolve(BulletinFile& file, const char* path) override {
    return inner_.resolve(file, path);
  }
  platform::Sameness leads_to_target(const BulletinFile& file, const char* path) override {
    return inner_.leads_to_target(file, path);
  }
  platform::Sameness same_place(const BulletinFile& file, const BulletinFile& other) override {
    return inner_.same_place(file, other);
  }
  platform::TemporaryMade make_temporary(BulletinFile& file) override {
    return inner_.make_temporary(file);
  }
  bool open_in_place(BulletinFile& file) override { return inner_.open_in_place(file); }
  StepOutcome keep_permissions(BulletinFile& file) override {
    return inner_.keep_permissions(file);
  }
  StepOutcome flush(BulletinFile& file) override { return inner_.flush(file); }
  platform::FileIdentity identity_at_target(const BulletinFile& file) override {
    return inner_.identity_at_target(file);
  }
  // A busy answer returns before inner is called, so the target still holds its old bytes and a
  // later try starts from the same state.
  StepOutcome place(BulletinFile& file) override {
    if (busy_placings_ > 0) {
      --busy_placings_;
      return StepOutcome::kBusy;
    }
    return inner_.place(file);
  }
  StepOutcome restore(BulletinFile& file) override { return inner_.restore(file); }
  StepOutcome remove_target(BulletinFile& file) override { return inner_.remove_target(file); }
  StepOutcome remove_temporary(BulletinFile& file) override {
    return inner_.remove_temporary(file);
  }
  StepOutcome write_over(BulletinFile& file, std::string_view bytes) override {
    return inner_.write_over(file, bytes);
  }
  void hold_interrupts() override { inner_.hold_interrupts(); }
  void release_interrupts() override { inner_.release_interrupts(); }
  // The length asked for is ignored and nothing sleeps here. The callback runs in the middle of
  // the commit, on the committing thread, so what it reads from the terminal is what was painted
  // before the next try.
  void pause(std::uint32_t) override { paused_(); }
  void discard(BulletinFile& file) override { inner_.discard(file); }

 private:
  platform::BulletinSteps& inner_;
  // Placings still to be refused; place counts it down to 0 and from then on forwards.
  int busy_placings_;
  std::function<void()> paused_;
};

// The memory file system, committed over BusySteps.
class BusyBoard final : public commit::FileSystem {
 public:
  // steps must wrap the steps of this same disk: bulletins are created through disk but placed
  // through steps. All three references must outlive the board.
  BusyBoard(platform::MemoryFileSystem& disk, BusySteps& steps, platform::Console& console)
      : disk_(disk), steps_(steps), console_(console) {}

  bool open_input(platform::InputStream& in, const char* path, std::span<char> buffer) override {
    return files().open_input(in, path, buffer);
  }
  platform::HostFileKind file_kind(const char* path, std::uint64_t& size) override {
    return files().file_kind(path, size);
  }
  platform::FileIdentity identity_of_input(const platform::InputStream& in) override {
    return files().identity_of_input(in);
  }
  bool create_bulletin(BulletinFile& file, const char* path, const commit::GuardedFiles& guarded,
                       std::span<const BulletinFile* const> earlier,
                       commit::BulletinRefusal& refusal) override {
    return files().create_bulletin(file, path, guarded, earlier, refusal);
  }
  void attach_bulletin_stream(BulletinFile& file, platform::OutStream& stream) override {
    files().attach_bulletin_stream(file, stream);
  }
  bool finish_bulletin(BulletinFile& file) override { return files().finish_bulletin(file); }
  // The one call that does not go to the memory file system's own commit: the shared commit code
  // runs over steps_ instead, which is how the busy placings reach a run that is otherwise
  // unchanged.
  bool commit_bulletins(std::span<BulletinFile* const> bulletins, std::size_t& first_failed,
                        const commit::CommitOptions& options) override {
    // The console paints by itself only at every 64th write, and the waiting line is a few:
    // from here on only a flush paints.
    console_.writes_since_check = 0;
    // The options carry the watcher that shut_down sets, the run's WaitingLine. Without them the
    // commit would have nobody to tell of the wait, and row 7 would stay empty.
    return commit::commit_bulletin_files(bulletins, first_failed, steps_, options);
  }
  // shut_down calls this for each output after the commit, whether that succeeded, failed or was
  // never tried.
  void discard_bulletin(BulletinFile& file) override { files().discard_bulletin(file); }

 private:
  commit::FileSystem& files() { return platform::memory_file_system(disk_); }
  platform::MemoryFileSystem& disk_;
  BusySteps& steps_;
  platform::Console& console_;
};

// Feeds the screen whatever has been painted on the terminal (a pipe) so far.
void take_painted(int fd, testing::TerminalScreen& screen) {
  // Only the read end is polled. The same thread writes the other end during the run, so this
  // function must not block.
  pollfd ready{fd, POLLIN, 0};
  std::array<char, 4096> bytes{};
  // A timeout of 0 makes poll return at once when the pipe is empty; a plain read would then wait
  // for ever, as the write end is still open. The loop goes on because more than 4096 bytes may be
  // waiting.
  while (poll(&ready, 1, 0) > 0) {
    const ssize_t got = read(fd, bytes.data(), bytes.size());
    // End of file or an error ends the loop, as poll may go on reporting such a descriptor as
    // ready.
    if (got <= 0) return;
    screen.feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
  }
}

// Makes a whole run with a pipe as its terminal and samples row 7 from inside each pause. A line
// painted only after the wait would therefore be missing from the samples, even though the final
// screen showed it.
TEST(WaitingLine, IsOnTheTerminalWhileTheRunWaits) {
  platform::MemoryFileSystem disk;
  // One room for each bulletin the settings name, T.ANS and T.TXT; the third path is NONE.
  std::array<std::string, 2> rooms;
  for (std::size_t index = 0; index < rooms.size(); ++index) {
    rooms[index].assign(platform::kBulletinRoom, '\0');
    disk.bulletin_rooms[index] = rooms[index];
  }
  const std::string settings = testing::board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "NONE");
  const std::string old_ansi = "old ansi";
  ASSERT_TRUE(platform::add_memory_file(disk, "KORVEN.CFG", settings));
  ASSERT_TRUE(platform::add_memory_file(disk, "CALLERS.LOG", testing::kExampleLog));
  ASSERT_TRUE(platform::add_memory_file(disk, "T.ANS", old_ansi));
  std::array<int, 2> terminal{};
  ASSERT_EQ(pipe(terminal.data()), 0);
  testing::TerminalScreen screen(25, 80, false);
  std::vector<std::string> while_waiting;  // row 7 at each pause
  // Two refused placings give two pauses and so two samples; the third try places the file and the
  // run ends with 0.
  BusySteps steps(disk.steps(), 2, [&] {
    take_painted(terminal[0], screen);
    while_waiting.push_back(screen.row_text(7));
  });
  // make_unique value-initializes the state, so the log buffer of 256 KiB, which has no
  // initializer, starts at zero as run.h expects.
  auto state = std::make_unique<RunState>();
  // run_on needs a console that is already started. The mode is given outright because a pipe is
  // not a terminal.
  platform::console_start_in_mode(state->console, terminal[1], platform::ConsoleMode::kTerminal);
  BusyBoard board(disk, steps, state->console);
  EXPECT_EQ(run_on(*state, board, RunOptions{}), 0);
  // Takes what was painted after the last pause; it has to come before the read end is closed.
  take_painted(terminal[0], screen);
  close(terminal[0]);
  close(terminal[1]);
  // Centred on row 7: 49 characters from column 16.
  const std::string line = std::string(15, ' ') + "Waiting for T.ANS, which another program has open";
  EXPECT_EQ(while_waiting, (std::vector<std::string>{line, line}));
  EXPECT_EQ(screen.row_text(7), line);  // it stays when the wait is over
  // The old bulletin has 8 bytes, so another size shows that the new one took its place.
  EXPECT_NE(platform::find_memory_file(disk, "T.ANS")->bytes.size(), old_ansi.size());
}

// A wait in vain: the error line takes row 7 and the waiting line stays above it, so that the
// final screen says why the bulletin could not be written.
TEST(WaitingLine, StaysAboveTheErrorLineWhenTheWaitFails) {
  platform::MemoryFileSystem disk;
  std::array<std::string, 2> rooms;
  for (std::size_t index = 0; index < rooms.size(); ++index) {
    rooms[index].assign(platform::kBulletinRoom, '\0');
    disk.bulletin_rooms[index] = rooms[index];
  }
  const std::string settings = testing::board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "NONE");
  ASSERT_TRUE(platform::add_memory_file(disk, "KORVEN.CFG", settings));
  ASSERT_TRUE(platform::add_memory_file(disk, "CALLERS.LOG", testing::kExampleLog));
  ASSERT_TRUE(platform::add_memory_file(disk, "T.ANS", "old ansi"));
  std::array<int, 2> terminal{};
  ASSERT_EQ(pipe(terminal.data()), 0);
  testing::TerminalScreen screen(25, 80, false);
  // About a million refusals (1 << 20) outlast the wait, so no placing reaches the disk. Reading
  // the pipe at each pause also keeps it from filling up, which would block the run, as writer and
  // reader are one thread.
  BusySteps steps(disk.steps(), 1 << 20, [&] { take_painted(terminal[0], screen); });
  auto state = std::make_unique<RunState>();
  platform::console_start_in_mode(state->console, terminal[1], platform::ConsoleMode::kTerminal);
  BusyBoard board(disk, steps, state->console);
  // The failed commit makes shut_down move the waiting line up, show the error line and turn exit
  // code 0 into 1.
  EXPECT_EQ(run_on(*state, board, RunOptions{}), 1);
  take_painted(terminal[0], screen);
  close(terminal[0]);
  close(terminal[1]);
  EXPECT_EQ(screen.row_text(5),
            std::string(15, ' ') + "Waiting for T.ANS, which another program has open");
  EXPECT_EQ(screen.row_text(6), "");
  const std::string error = "Error Writing T.ANS file for Output ...... Aborting!";
  // The error line has 52 characters, so 40 - 26 - 1 = 13 spaces go before it and it starts in
  // column 14.
  EXPECT_EQ(screen.row_text(7), std::string(40 - error.size() / 2 - 1, ' ') + error);
  // Compares just the first 8 bytes, the length of the old content.
  EXPECT_EQ(std::string(platform::find_memory_file(disk, "T.ANS")->bytes.data(), 8), "old ansi");
}

// A wait in vain for a bulletin of a long name: the waiting line takes rows 5 to 7, the path on
// row 6 with its comma, and the error line the three rows below it; no row passes 80 columns.
TEST(WaitingLine, OfALongPathKeepsItsRowsAboveTheErrorLine) {
  platform::MemoryFileSystem disk;
  std::array<std::string, 2> rooms;
  for (std::size_t index = 0; index < rooms.size(); ++index) {
    rooms[index].assign(platform::kBulletinRoom, '\0');
    disk.bulletin_rooms[index] = rooms[index];
  }
  const std::string name = "TIMES-OF-THE-NORDLICHT-BOERSE-FOR-EVERY-CALLER-OF-THE-NIGHT.ANS";
  ASSERT_EQ(name.size(), 63u);
  const std::string settings = testing::board_settings("CALLERS.LOG", name, "T.TXT", "NONE");
  ASSERT_TRUE(platform::add_memory_file(disk, "KORVEN.CFG", settings));
  ASSERT_TRUE(platform::add_memory_file(disk, "CALLERS.LOG", testing::kExampleLog));
  ASSERT_TRUE(platform::add_memory_file(disk, name, "old ansi"));
  std::array<int, 2> terminal{};
  ASSERT_EQ(pipe(terminal.data()), 0);
  testing::TerminalScreen screen(25, 80, false);
  BusySteps steps(disk.steps(), 1 << 20, [&] { take_painted(terminal[0], screen); });
  auto state = std::make_unique<RunState>();
  platform::console_start_in_mode(state->console, terminal[1], platform::ConsoleMode::kTerminal);
  BusyBoard board(disk, steps, state->console);
  EXPECT_EQ(run_on(*state, board, RunOptions{}), 1);
  take_painted(terminal[0], screen);
  close(terminal[0]);
  close(terminal[1]);
  // Each row is centred by itself with 40 - length / 2 - 1 spaces. The path with its comma has 64
  // characters and gets 7, while the bare path has 63 and gets 8. The empty last entry checks that
  // nothing follows the error line.
  const std::vector<std::string> rows = {
      std::string(34, ' ') + "Waiting for",
      std::string(7, ' ') + name + ",",
      std::string(24, ' ') + "which another program has open",
      std::string(33, ' ') + "Error Writing",
      std::string(8, ' ') + name,
      std::string(23, ' ') + "file for Output ...... Aborting!",
      "",
  };
  for (std::size_t index = 0; index < rows.size(); ++index) {
    // Entry 0 is row 5, so the seven entries cover rows 5 to 11.
    EXPECT_EQ(screen.row_text(static_cast<int>(index) + 5), rows[index]) << "row " << index + 5;
  }
}

}  // namespace
}  // namespace korven::run
