// The steps of a file system that end the process before their `kill_at`-th call, as a kill at
// that moment would: nothing is cleaned up, no destructor runs, open files are just closed.
#pragma once

#include <cstdlib>
#include <functional>
#include <string_view>

#include "commit/bulletin_transaction.h"
#include "platform/bulletin_file.h"

namespace korven::platform::test_boards {

using namespace korven::commit;

// The exit code of a process ended by KillingSteps.
inline constexpr int kKilled = 77;

// A fault of the journal at the "committed" mark: it fails, made first where `written` (as a
// flush that fails once the write is in the system's cache), and every mark after it fails
// unmade where `later_fail`.
struct MarkFault {
  bool on = false;
  bool written = false;
  bool later_fail = false;
};

class KillingSteps final : public BulletinSteps {
 public:
  explicit KillingSteps(BulletinSteps& inner, int kill_at = 0) : inner_(inner), kill_at_(kill_at) {}

  std::function<void()> before_place;  // runs before each place, before it may be killed
  MarkFault mark_fault;

  int calls() const { return calls_; }
  int committed_mark_call() const { return committed_mark_call_; }  // 0 before it
  // Counts a moment that is not a step (the end of the commit), which may be the one killed at.
  void moment() { call(); }

  PathLeadsTo resolve(BulletinFile& file, const char* path) override {
    call();
    return inner_.resolve(file, path);
  }
  Sameness leads_to_target(const BulletinFile& file, const char* path) override {
    call();
    return inner_.leads_to_target(file, path);
  }
  Sameness same_place(const BulletinFile& file, const BulletinFile& other) override {
    call();
    return inner_.same_place(file, other);
  }
  TemporaryMade make_temporary(BulletinFile& file) override {
    call();
    return inner_.make_temporary(file);
  }
  bool open_in_place(BulletinFile& file) override {
    call();
    return inner_.open_in_place(file);
  }
  StepOutcome keep_permissions(BulletinFile& file) override {
    call();
    return inner_.keep_permissions(file);
  }
  StepOutcome flush(BulletinFile& file) override {
    call();
    return inner_.flush(file);
  }
  FileIdentity identity_at_target(const BulletinFile& file) override {
    call();
    return inner_.identity_at_target(file);
  }
  StepOutcome place(BulletinFile& file) override {
    if (before_place) before_place();
    call();
    return inner_.place(file);
  }
  StepOutcome restore(BulletinFile& file) override {
    call();
    return inner_.restore(file);
  }
  StepOutcome remove_target(BulletinFile& file) override {
    call();
    return inner_.remove_target(file);
  }
  StepOutcome remove_temporary(BulletinFile& file) override {
    call();
    return inner_.remove_temporary(file);
  }
  StepOutcome write_over(BulletinFile& file, std::string_view bytes) override {
    call();
    return inner_.write_over(file, bytes);
  }
  void hold_interrupts() override { inner_.hold_interrupts(); }
  void release_interrupts() override { inner_.release_interrupts(); }
  void pause(std::uint32_t milliseconds) override { inner_.pause(milliseconds); }
  void discard(BulletinFile& file) override {
    call();
    inner_.discard(file);
  }
  StepOutcome mark(JournalState state) override {
    call();
    const bool after_fault = committed_mark_call_ != 0;
    if (state == JournalState::kCommitted) committed_mark_call_ = calls_;
    if (!mark_fault.on || (state != JournalState::kCommitted && !after_fault)) {
      return inner_.mark(state);
    }
    if (state == JournalState::kCommitted) {
      if (mark_fault.written) static_cast<void>(inner_.mark(state));
      return StepOutcome::kFailed;
    }
    return mark_fault.later_fail ? StepOutcome::kFailed : inner_.mark(state);
  }

 private:
  void call() {
    if (++calls_ == kill_at_) std::_Exit(kKilled);
  }

  BulletinSteps& inner_;
  int kill_at_;
  int calls_ = 0;
  int committed_mark_call_ = 0;
};

}  // namespace korven::platform::test_boards
