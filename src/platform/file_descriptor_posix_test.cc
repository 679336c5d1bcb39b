// The descriptor calls where POSIX has cases of its own: a full disk, and calls that a signal
// interrupts (EINTR, or a write cut short after part of the bytes).
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/file_descriptor.h"
#include "tests/support/descriptor_pipe.h"

namespace korven::platform {
namespace {

TEST(FileDescriptorPosix, AWriteToAFullDiskFails) {
  const int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "this system has no /dev/full";
  EXPECT_FALSE(write_to_descriptor(full, std::string(100000, 'x')));
  close(full);
}

std::atomic<int> signals_caught{0};

extern "C" void count_signal(int) { signals_caught.fetch_add(1); }

// SIGUSR1 caught without SA_RESTART, so that it interrupts a blocked read or write, sent to
// one thread again and again while the test runs.
class InterruptedCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction action {};
    action.sa_handler = count_signal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before_), 0);
    signals_caught = 0;
  }
  void TearDown() override {
    stop_signals();
    sigaction(SIGUSR1, &before_, nullptr);
  }
  void signal_again_and_again(pthread_t thread) {
    pester_ = std::thread([this, thread] {
      while (!stop_) {
        pthread_kill(thread, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  void stop_signals() {
    stop_ = true;
    if (pester_.joinable()) pester_.join();
  }

 private:
  struct sigaction before_ {};
  std::atomic<bool> stop_{false};
  std::thread pester_;
};

// Fills the pipe, so that the next write waits before its first byte.
std::string fill(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  std::string written;
  const std::string page(4096, 'f');
  for (ssize_t part; (part = write(fd, page.data(), page.size())) > 0;) {
    written.append(page, 0, static_cast<std::size_t>(part));
  }
  fcntl(fd, F_SETFL, flags);
  return written;
}

// The pipe is full and its reader starts late and takes the bytes slowly, so that the writer is
// interrupted many times, before any byte of a call (EINTR) and after part of them: the bytes
// still arrive whole.
TEST_F(InterruptedCalls, AWriteGoesOnUntilEveryByteIsWritten) {
  const testing::DescriptorPipe pipe = testing::open_descriptor_pipe();
  ASSERT_GE(pipe.read, 0);
  const std::string filled = fill(pipe.write);
  std::string bytes(1 << 20, '\0');
  for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>(at * 7 % 251);
  std::string arrived;
  std::thread reader([&arrived, &pipe] {
    while (signals_caught.load() < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::array<char, 8192> chunk{};
    std::optional<std::size_t> got;
    while ((got = read_from_descriptor(pipe.read, chunk)).value_or(0) > 0) {
      arrived.append(chunk.data(), *got);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  signal_again_and_again(pthread_self());
  EXPECT_TRUE(write_to_descriptor(pipe.write, bytes));
  stop_signals();
  close(pipe.write);
  reader.join();
  close(pipe.read);
  EXPECT_GT(signals_caught.load(), 0);
  EXPECT_TRUE(arrived == filled + bytes)
      << arrived.size() << " of " << filled.size() + bytes.size() << " bytes arrived";
}

// A read that waits on an empty pipe and is interrupted is no end of the input.
TEST_F(InterruptedCalls, AReadWaitsOnUntilThereIsData) {
  const testing::DescriptorPipe pipe = testing::open_descriptor_pipe();
  ASSERT_GE(pipe.read, 0);
  // Written after 20 interruptions, or at once when the read has returned without data.
  std::atomic<bool> returned{false};
  std::thread writer([&pipe, &returned] {
    while (signals_caught.load() < 20 && !returned) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    write_to_descriptor(pipe.write, "late");
  });
  signal_again_and_again(pthread_self());
  std::array<char, 16> buffer{};
  const std::optional<std::size_t> got = read_from_descriptor(pipe.read, buffer);
  returned = true;
  stop_signals();
  writer.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(buffer.data(), *got), "late");
  close(pipe.read);
  close(pipe.write);
}

}  // namespace
}  // namespace korven::platform
