/*
 * Runs a body on a pthread and counts the cores open to the process. The new thread reads body and
 * argument from the caller's Thread, so that object must stay in place until join_thread, which is
 * due once after each successful start.
 */
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>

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
  // Both are set before pthread_create, since run_body may read them at once.
  thread.body = body;
  thread.argument = argument;
  pthread_t id{};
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
  cpu_set_t set;
  CPU_ZERO(&set);
  // Affinity comes first: a process pinned to 2 of 16 cores gets 2. Should the call fail, the
  // number of cores online stands in.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

}  // namespace korven::platform
