// Threads of one's own, and what the machine offers for them: for the parallel scan of a large
// callers log. A thread the system cannot make is a result to act on, never an abort.
#pragma once

#include <array>
#include <cstddef>

namespace korven::platform {

using ThreadBody = void (*)(void* argument);

// A started thread, to be joined once; it must stay in place until then.
struct Thread {
  ThreadBody body = nullptr;
  void* argument = nullptr;
  alignas(8) std::array<unsigned char, 16> handle{};  // the system's handle, as it gives it
};

// Starts body(argument) on a thread of its own. False when the system cannot make one (no
// memory for its stack, a limit on processes): then nothing runs and nothing is to be joined.
bool start_thread(Thread& thread, ThreadBody body, void* argument);

// Waits for a thread that start_thread started to end.
void join_thread(Thread& thread);

// The processor cores this process may run on, at least 1.
unsigned usable_cores();

}  // namespace korven::platform
