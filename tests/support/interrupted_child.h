// A part of a test run in a child process and interrupted from outside, as a user, a shell or
// the system would: by a signal on POSIX, by a console control event on Windows. On POSIX the
// child is a fork of the test program, with no exec (qemu-user follows a fork but not an exec
// into a program of another architecture); on Windows it is the test program started again,
// which runs the part before any test (see run_child_part_if_asked).
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace korven::testing {

// How the contract says an interrupt ends a process that caught them.
enum class InterruptEnd {
  kExitCode,       // the clean-up runs, then the process exits with exit_code
  kDefaultAction,  // the clean-up runs, then the signal's own action ends it (a core dump)
  kNoInterrupt,    // nothing happens: the process goes on
};

struct SystemInterrupt {
  std::string name;  // as a test's name: SIGHUP, SIGRTMIN_plus_1, CtrlBreak
  int code = 0;      // the signal number, or the console control event
  InterruptEnd end = InterruptEnd::kExitCode;
  int exit_code = 0;
};

// For a failing case's message: the name alone.
inline void PrintTo(const SystemInterrupt& interrupt, std::ostream* out) { *out << interrupt.name; }

// Every interrupt this system can send a process, each with how it must end one.
const std::vector<SystemInterrupt>& system_interrupts();
// The interrupt a user gives at the keyboard (SIGINT, Ctrl-C), and a termination request
// (SIGTERM; Ctrl-Break on Windows, where Ctrl-C may be ignored apart from the rest).
const SystemInterrupt& keyboard_interrupt();
const SystemInterrupt& termination_request();

// Why on this machine an interrupt ignored from the start also hides the other interrupts, so
// that the termination request after it cannot end the child; "" where it does not.
std::string why_an_ignored_interrupt_hides_the_rest();

// The child's side. Its orders come on kChildOrders, its reports go to kChildReports (raw
// descriptors, for platform::read_from_descriptor and write_to_descriptor).
inline constexpr int kChildOrders = 0;
inline constexpr int kChildReports = 1;

inline constexpr int kNoneIgnored = -1;

// Called first in the child: every interrupt at the action a freshly started program has,
// except `ignored` (a code, or kNoneIgnored), which is ignored as nohup ignores SIGHUP. No core
// dump is written.
void start_child_with_default_interrupts(int ignored);

// The child's part: it returns its exit code.
using ChildPart = int (*)(std::string_view argument);

// On Windows, in a static initializer of the test file: in a child that was started for the
// part of this name, runs it and ends the process with its exit code; elsewhere returns false.
bool run_child_part_if_asked(std::string_view name, ChildPart part);

// How long a child is waited for before it is killed, in seconds.
inline constexpr int kEndWithin = 60;
inline constexpr int kNotEnded = -2;

struct ChildEnd {
  int exit_code = -1;     // -1: ended by a signal; kNotEnded: still running after kEndWithin
  int signal_number = 0;  // the signal that ended it
};

struct Delivery {
  bool delivered = false;
  std::string why_not;  // when not delivered: what this system or its emulator lacks
};

// The parent's side: one started child, ended (and waited for) at the latest when destroyed.
class InterruptedChild {
 public:
  InterruptedChild(std::string_view name, ChildPart part, const std::string& argument);
  ~InterruptedChild();
  InterruptedChild(const InterruptedChild&) = delete;
  InterruptedChild& operator=(const InterruptedChild&) = delete;

  void order(char order);  // lost when the child has ended
  // The reports up to and including `last`, or up to the child's end.
  std::string reports_until(char last);
  std::string rest_of_reports();  // to the child's end
  Delivery interrupt(int code);
  ChildEnd wait();

 private:
  struct Handles;
  Handles* handles_;
};

}  // namespace korven::testing
