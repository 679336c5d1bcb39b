// Threads of one's own, and what the machine offers for them: for the parallel scan of a large
// callers log. A thread the system cannot make is a result to act on, never an abort.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

// The processors a thread may run on, as the system gives them, to keep threads each on one.
struct CoreSet {
  alignas(8) std::array<unsigned char, 128> mask{};
  unsigned count = 0;  // processors in mask; 0: the system does not tell or cannot keep a thread
};

// The processors the calling thread may run on.
CoreSet thread_cores();

// Keeps the calling thread on the processor of `cores` that `index` (below cores.count) names.
// False where it cannot be kept (then it runs where it did).
bool keep_thread_on(const CoreSet& cores, unsigned index);

// Lets the calling thread run on all of `cores` again.
void let_thread_run_on(const CoreSet& cores);

}  // namespace korven::platform
