// Ctrl-C, Ctrl-Break, closing the console window, logging off and shutting down end the run as
// the signals do on POSIX, with the exit code a POSIX shell would show: 130 for Ctrl-C and
// Ctrl-Break (an interrupt), 129 for a closed window (a hang-up), 143 for a logoff or shutdown
// (a termination request). The handler runs on a thread of its own while the run goes on, so
// the process is ended at once after the clean-up: nothing of the run goes on after it.
#include <windows.h>

#include "platform/interrupts.h"
#include "platform/os/terminal_windows.h"

namespace korven::platform {

namespace {

// At namespace scope, as the handler can reach nothing it is given.
volatile InterruptCleanup interrupt_cleanup = nullptr;

UINT exit_code_of(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return 128 + 2;
    case CTRL_CLOSE_EVENT:
      return 128 + 1;
    default:
      return 128 + 15;
  }
}

BOOL WINAPI stop_on_console_event(DWORD event) {
  InterruptCleanup cleanup = interrupt_cleanup;
  if (cleanup != nullptr) cleanup();
  restore_console_settings();
  TerminateProcess(GetCurrentProcess(), exit_code_of(event));
  return TRUE;
}

}  // namespace

void catch_interrupts(InterruptCleanup cleanup) {
  interrupt_cleanup = cleanup;
  SetConsoleCtrlHandler(stop_on_console_event, TRUE);
}

}  // namespace korven::platform
