/*
 * Runs thread bodies on pthreads and hands processor choices to posix_extras. start_thread keeps
 * the pthread_t as bytes in Thread::handle, where join_thread finds it, so a join needs a start
 * that succeeded. A CoreSet whose count is 0 makes the later affinity calls do nothing.
 */
#include <pthread.h>
#include <unistd.h>

#include <cstring>

#include "platform/os/posix_extras.h"
#include "platform/thread.h"

namespace korven::platform {

namespace {

static_assert(sizeof(pthread_t) <= sizeof(Thread::handle));

void* run_body(void* started) {
  const Thread& thread = *static_cast<const Thread*>(started);
  thread.body(thread.argument);
  return nullptr;
}

}  // namespace

bool start_thread(Thread& thread, ThreadBody body, void* argument) {
  thread.body = body;
  thread.argument = argument;
  pthread_t id{};
  // The new thread reads body and argument through this pointer, so both are set beforehand and
  // the Thread must stay in place meanwhile.
  if (pthread_create(&id, nullptr, run_body, &thread) != 0) return false;
  std::memcpy(thread.handle.data(), &id, sizeof id);
  return true;
}

void join_thread(Thread& thread) {
  pthread_t id{};
  std::memcpy(&id, thread.handle.data(), sizeof id);
  pthread_join(id, nullptr);
}

unsigned usable_cores() {
  const unsigned allowed = posix_extras::affinity_processors();
  if (allowed > 0) return allowed;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

CoreSet thread_cores() {
  CoreSet cores;
  cores.count = posix_extras::thread_affinity(cores.mask);
  return cores;
}

bool keep_thread_on(const CoreSet& cores, unsigned index) {
  return index < cores.count && posix_extras::keep_thread_on_processor(cores.mask, index);
}

void let_thread_run_on(const CoreSet& cores) {
  if (cores.count > 0) posix_extras::set_thread_affinity(cores.mask);
}

}  // namespace korven::platform
