#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/interrupts.h"

namespace korven::platform {

namespace {

// At namespace scope, as the handler can reach nothing it is given.
volatile InterruptCleanup interrupt_cleanup = nullptr;

extern "C" void stop_on_signal(int signal_number) {
  InterruptCleanup cleanup = interrupt_cleanup;
  if (cleanup != nullptr) cleanup();
  _exit(128 + signal_number);
}

extern "C" void stop_on_fault(int signal_number) {
  InterruptCleanup cleanup = interrupt_cleanup;
  if (cleanup != nullptr) cleanup();
  signal(signal_number, SIG_DFL);
  raise(signal_number);  // delivered once the handler returns and the mask is restored
}

// Sets handler for signal_number unless the process was started with it ignored.
void handle(int signal_number, void (*handler)(int), int flags) {
  struct sigaction before {};
  if (sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  // One clean-up at a time: the other signals wait until the process ends.
  sigfillset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void catch_interrupts(InterruptCleanup cleanup) {
  interrupt_cleanup = cleanup;
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                            SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT}) {
    handle(signal_number, stop_on_signal, 0);
  }
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    handle(signal_number, stop_on_signal, 0);
  }
  for (int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) {
    handle(signal_number, stop_on_fault, static_cast<int>(SA_NODEFER | SA_RESETHAND));
  }
}

}  // namespace korven::platform
