// Ending the run when a signal would end the process (Ctrl-C, a hang-up, a termination request,
// a time or size limit, any signal whose default action ends it), after a last clean-up.
#pragma once

namespace korven::platform {

// Runs from the signal handler: it may only do what is safe there (remove files, write to a
// descriptor), no buffered output, no allocation.
using InterruptCleanup = void (*)();

// From now on every signal whose default action ends the process calls cleanup first. A signal
// of an error in the program itself (a bad address, an illegal instruction, an abort) then takes
// its default action, so that a core dump is made as before; any other ends the process with
// 128 + the signal number. A signal that was ignored when the process started (nohup) stays
// ignored. A reader gone from the other end of a pipe, and a write over the file-size limit, are
// no interrupt: the write fails instead and is reported like any other write error. On Windows
// the console's control events do the same, with the exit code of the signal of the same
// meaning (Ctrl-C and Ctrl-Break 130, a closed console 129, logoff and shutdown 143).
// The clean-up runs once: an interrupt that comes while it runs changes nothing. One that comes
// while a commit holds the interrupts (BulletinSteps::hold_interrupts) waits for the release.
void catch_interrupts(InterruptCleanup cleanup);

}  // namespace korven::platform
