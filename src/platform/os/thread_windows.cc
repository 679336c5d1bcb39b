/*
 * Runs thread bodies on Windows threads and reads or narrows the processors a thread may use.
 * start_thread keeps the HANDLE as bytes in Thread::handle, and join_thread waits on it and closes
 * it, so each successful start is joined once. thread_cores saves an affinity mask in a CoreSet,
 * from which keep_thread_on picks one processor and let_thread_run_on restores them all.
 */
#include <windows.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/thread.h"

namespace korven::platform {

namespace {

static_assert(sizeof(HANDLE) <= sizeof(Thread::handle));

DWORD WINAPI run_body(LPVOID started) {
  const Thread& thread = *static_cast<const Thread*>(started);
  thread.body(thread.argument);
  return 0;
}

}  // namespace

bool start_thread(Thread& thread, ThreadBody body, void* argument) {
  thread.body = body;
  thread.argument = argument;
  HANDLE handle = CreateThread(nullptr, 0, run_body, &thread, 0, nullptr);
  if (handle == nullptr) return false;
  std::memcpy(thread.handle.data(), &handle, sizeof handle);
  return true;
}

void join_thread(Thread& thread) {
  HANDLE handle = nullptr;
  std::memcpy(&handle, thread.handle.data(), sizeof handle);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
}

unsigned usable_cores() {
  // The processors the process may run on (start /affinity narrows them), in its group.
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process_mask)));
  }
  // Reached also when the process mask is 0, as Windows reports it for a process with threads in
  // several processor groups.
  const DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (active > 0) return active;
  const unsigned reported = std::thread::hardware_concurrency();
  return reported > 0 ? reported : 1u;
}

// The mask is a DWORD_PTR of the process's processor group. The system tells a thread's only as
// the one it replaces: set to the process's and back.
CoreSet thread_cores() {
  CoreSet cores;
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) ||
      process_mask == 0) {
    return cores;
  }
  // For a moment the thread may run on all the process's processors; the call returns the mask it
  // had before, or 0 on failure, when nothing needs putting back.
  const DWORD_PTR thread_mask = SetThreadAffinityMask(GetCurrentThread(), process_mask);
  if (thread_mask == 0) return cores;
  SetThreadAffinityMask(GetCurrentThread(), thread_mask);
  std::memcpy(cores.mask.data(), &thread_mask, sizeof thread_mask);
  cores.count = static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(thread_mask)));
  return cores;
}

bool keep_thread_on(const CoreSet& cores, unsigned index) {
  if (index >= cores.count) return false;
  DWORD_PTR mask = 0;
  std::memcpy(&mask, cores.mask.data(), sizeof mask);
  // Each step clears the lowest set bit. With mask 1101 in binary and index 1, one step leaves
  // 1100, and isolating the lowest bit gives 0100, processor 2. The check of index against count
  // keeps the mask from running empty.
  for (unsigned skipped = 0; skipped < index; ++skipped) mask &= mask - 1;
  const DWORD_PTR one = mask & (~mask + 1);
  return SetThreadAffinityMask(GetCurrentThread(), one) != 0;
}

void let_thread_run_on(const CoreSet& cores) {
  if (cores.count == 0) return;
  DWORD_PTR mask = 0;
  std::memcpy(&mask, cores.mask.data(), sizeof mask);
  SetThreadAffinityMask(GetCurrentThread(), mask);
}

}  // namespace korven::platform
