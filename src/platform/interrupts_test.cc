// The interrupt contract on every system, in a child process that is interrupted from outside:
// every interrupt the system has ends it as promised, after one clean-up; one ignored from the
// start stays ignored; one during a commit waits for the commit's end.
#include "platform/interrupts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/bulletin_file.h"
#include "platform/file_descriptor.h"
#include "tests/support/descriptor_pipe.h"
#include "tests/support/interrupted_child.h"
#include "tests/support/program_run.h"

namespace korven::platform {
namespace {

using testing::InterruptEnd;
using testing::InterruptedChild;
using testing::SystemInterrupt;

// What the child reports: ready, alive (the answer to an order), clean-up begun, clean-up done.
constexpr char kReady = 'R';
constexpr char kAlive = 'A';
constexpr char kCleanupBegun = 'C';
constexpr char kCleanupDone = 'D';
constexpr char kWriteFailed = 'F';
constexpr char kWritten = 'W';
// What it is ordered: answer, release the held interrupts, end the clean-up it waits in.
constexpr char kAnswer = 'a';
constexpr char kRelease = 'r';
constexpr char kEndCleanup = 'e';

// How the child runs: catching interrupts, or holding them as a commit does, or with a
// clean-up that waits for an order, or writing to a pipe whose reader has gone.
enum class Role : char {
  kCatching = 'c',
  kHolding = 'h',
  kSlowCleanup = 's',
  kWritingToNoReader = 'w',
};

constexpr char kPartName[] = "interrupted";

BulletinFile child_temporary;  // the child's named temporary, which the clean-up removes
Role child_role = Role::kCatching;

void report(char what) { write_to_descriptor(testing::kChildReports, std::string_view(&what, 1)); }

char next_order() {
  char order = 0;
  return read_from_descriptor(testing::kChildOrders, std::span<char>(&order, 1)) == 1 ? order : 0;
}

// As the run's clean-up: its temporaries removed, from the handler.
void clean_up() {
  report(kCleanupBegun);
  if (child_role == Role::kSlowCleanup) {
    while (next_order() != kEndCleanup) {
    }
  }
  remove_temporary_in_signal_handler(child_temporary);
  report(kCleanupDone);
}

// The argument: the role, the code of an interrupt ignored from the start (or kNoneIgnored)
// and the temporary's path.
int interrupted_child(std::string_view argument) {
  child_role = static_cast<Role>(argument[0]);
  const std::size_t path_at = argument.find(' ', 2) + 1;
  testing::start_child_with_default_interrupts(std::atoi(std::string(argument.substr(2)).c_str()));
  child_temporary.kind = BulletinKind::kFile;
  const std::string_view path = argument.substr(path_at);
  std::memcpy(child_temporary.temporary_path.data(), path.data(), path.size());
  catch_interrupts(clean_up);
  if (child_role == Role::kHolding) disk_bulletin_steps().hold_interrupts();
  report(kReady);
  if (child_role == Role::kWritingToNoReader) {
    const testing::DescriptorPipe pipe = testing::open_descriptor_pipe();
    close_descriptor(pipe.read);
    report(write_to_descriptor(pipe.write, "to no one") ? kWritten : kWriteFailed);
    return 0;
  }
  if (child_role == Role::kSlowCleanup) {
    // The orders are the clean-up's to read, on the thread it runs on.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  for (char order; (order = next_order()) != 0;) {
    if (order == kAnswer) report(kAlive);
    if (order == kRelease) disk_bulletin_steps().release_interrupts();
  }
  return 0;  // the parent has gone: never interrupted
}

[[maybe_unused]] const bool kStartedAsChild =
    testing::run_child_part_if_asked(kPartName, interrupted_child);

// A child in a scratch folder with its temporary there, ready.
struct Started {
  explicit Started(Role role, int ignored = testing::kNoneIgnored)
      : child(kPartName, interrupted_child,
              std::string(1, static_cast<char>(role)) + " " + std::to_string(ignored) + " " +
                  temporary()) {
    ready = child.reports_until(kReady) == std::string(1, kReady);
  }
  std::string temporary() {
    folder.write("BULLETIN.korven-tmp", "an unfinished bulletin");
    return folder.file("BULLETIN.korven-tmp");
  }
  bool temporary_left() const { return folder.exists("BULLETIN.korven-tmp"); }

  testing::ScratchFolder folder;
  InterruptedChild child;
  bool ready = false;
};

// Ends the child as a run is ended at the end of a test: by a termination request.
void expect_ended_by_termination_request(Started& started) {
  const SystemInterrupt& request = testing::termination_request();
  ASSERT_TRUE(started.child.interrupt(request.code).delivered);
  EXPECT_EQ(started.child.wait().exit_code, request.exit_code);
  EXPECT_EQ(started.child.rest_of_reports(), std::string({kCleanupBegun, kCleanupDone}));
  EXPECT_FALSE(started.temporary_left());
}

class EveryInterrupt : public ::testing::TestWithParam<SystemInterrupt> {};

TEST_P(EveryInterrupt, EndsTheProcessAsPromisedAfterOneCleanUp) {
  const SystemInterrupt& interrupt = GetParam();
  Started started(Role::kCatching);
  ASSERT_TRUE(started.ready);
  const testing::Delivery delivery = started.child.interrupt(interrupt.code);
  if (!delivery.delivered) {
    GTEST_SKIP() << "cannot send " << interrupt.name << ": " << delivery.why_not;
  }
  if (interrupt.end == InterruptEnd::kNoInterrupt) {
    started.child.order(kAnswer);
    EXPECT_EQ(started.child.reports_until(kAlive), std::string(1, kAlive));
    EXPECT_TRUE(started.temporary_left());
    expect_ended_by_termination_request(started);
    return;
  }
  const testing::ChildEnd end = started.child.wait();
  if (interrupt.end == InterruptEnd::kExitCode) {
    EXPECT_EQ(end.exit_code, interrupt.exit_code);
  } else {
    EXPECT_EQ(end.exit_code, -1);
    EXPECT_EQ(end.signal_number, interrupt.code);  // its default action: a core dump
  }
  EXPECT_EQ(started.child.rest_of_reports(), std::string({kCleanupBegun, kCleanupDone}));
  EXPECT_FALSE(started.temporary_left());
}

INSTANTIATE_TEST_SUITE_P(Interrupts, EveryInterrupt,
                         ::testing::ValuesIn(testing::system_interrupts()),
                         [](const ::testing::TestParamInfo<SystemInterrupt>& each) {
                           return each.param.name;
                         });

TEST(Interrupts, OneIgnoredFromTheStartStaysIgnored) {
  const SystemInterrupt& ignored = testing::keyboard_interrupt();
  Started started(Role::kCatching, ignored.code);
  ASSERT_TRUE(started.ready);
  ASSERT_TRUE(started.child.interrupt(ignored.code).delivered);
  started.child.order(kAnswer);
  EXPECT_EQ(started.child.reports_until(kAlive), std::string(1, kAlive));
  EXPECT_TRUE(started.temporary_left());
  const std::string why = testing::why_an_ignored_interrupt_hides_the_rest();
  if (!why.empty()) GTEST_SKIP() << "the ignored interrupt stayed ignored; " << why;
  expect_ended_by_termination_request(started);
}

// A second interrupt while the clean-up runs neither starts another clean-up nor changes the
// exit code.
TEST(Interrupts, ASecondInterruptWaitsForTheFirstCleanUp) {
  const SystemInterrupt& first = testing::keyboard_interrupt();
  Started started(Role::kSlowCleanup);
  ASSERT_TRUE(started.ready);
  ASSERT_TRUE(started.child.interrupt(first.code).delivered);
  ASSERT_EQ(started.child.reports_until(kCleanupBegun), std::string(1, kCleanupBegun));
  ASSERT_TRUE(started.child.interrupt(testing::termination_request().code).delivered);
  started.child.order(kEndCleanup);
  EXPECT_EQ(started.child.wait().exit_code, first.exit_code);
  EXPECT_EQ(started.child.rest_of_reports(), std::string(1, kCleanupDone));
  EXPECT_FALSE(started.temporary_left());
}

// A reader gone from a pipe is no interrupt: the write fails, and the process goes on.
TEST(Interrupts, AWriteToAPipeWithoutAReaderFailsAndEndsNothing) {
  Started started(Role::kWritingToNoReader);
  ASSERT_TRUE(started.ready);
  EXPECT_EQ(started.child.wait().exit_code, 0);
  EXPECT_EQ(started.child.rest_of_reports(), std::string(1, kWriteFailed));
  EXPECT_TRUE(started.temporary_left());  // no clean-up
}

// Held as a commit holds them, an interrupt neither cleans up nor ends the process until the
// release; then it does both. (How long a wrong realisation would take to end the child is not
// known; the pause gives it ample time.)
TEST(Interrupts, OneDuringACommitWaitsUntilTheCommitEnds) {
  const SystemInterrupt& interrupt = testing::keyboard_interrupt();
  Started started(Role::kHolding);
  ASSERT_TRUE(started.ready);
  ASSERT_TRUE(started.child.interrupt(interrupt.code).delivered);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  started.child.order(kAnswer);
  const std::string held = started.child.reports_until(kAlive);
  EXPECT_EQ(held.back(), kAlive);
  EXPECT_EQ(held.find(kCleanupDone), std::string::npos) << held;
  EXPECT_TRUE(started.temporary_left());
  started.child.order(kRelease);
  EXPECT_EQ(started.child.wait().exit_code, interrupt.exit_code);
  // On Windows the handler's thread may begin the clean-up before the release, and wait there.
  std::string reports = held + started.child.rest_of_reports();
  EXPECT_EQ(std::count(reports.begin(), reports.end(), kCleanupBegun), 1) << reports;
  reports.erase(std::remove(reports.begin(), reports.end(), kCleanupBegun), reports.end());
  EXPECT_EQ(reports, std::string({kAlive, kCleanupDone}));
  EXPECT_FALSE(started.temporary_left());
}

}  // namespace
}  // namespace korven::platform
