/*
 * Routes SIGINT, SIGTERM and SIGHUP to one handler, which runs the registered clean-up and ends
 * the process; SIGINT, number 2, gives exit code 130.
 */
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/interrupts.h"

namespace korven::platform {

namespace {

volatile InterruptCleanup interrupt_cleanup = nullptr;

extern "C" void stop_on_signal(int signal_number) {
  InterruptCleanup cleanup = interrupt_cleanup;
  if (cleanup != nullptr) cleanup();
  // Unlike exit, _exit may be called from a signal handler: it runs no atexit functions and
  // flushes no stdio buffers.
  _exit(128 + signal_number);
}

}  // namespace

void catch_interrupts(InterruptCleanup cleanup) {
  // Stored before the handlers are installed, so that a signal arriving in between finds the
  // clean-up.
  interrupt_cleanup = cleanup;
  struct sigaction action {};
  action.sa_handler = stop_on_signal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace korven::platform
