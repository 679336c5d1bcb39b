// Ending the run when the user or the system interrupts it (Ctrl-C, a hang-up, a termination
// request), after a last clean-up.
#pragma once

namespace korven::platform {

// Runs from the interrupt handler: it may only do what is safe there (remove files, write to a
// descriptor), no buffered output, no allocation.
using InterruptCleanup = void (*)();

// From now on an interrupt calls cleanup and ends the process with 128 + the signal number. A
// reader gone from the other end of a pipe is no interrupt: writing to it fails instead, and is
// reported like any other write error.
void catch_interrupts(InterruptCleanup cleanup);

}  // namespace korven::platform
