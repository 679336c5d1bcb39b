// The journal of a run's commit, so that a run killed at any moment leaves its bulletins in a
// state the next run can put right. One hidden file per run, in the folder of its first bulletin
// with a temporary, records for each such bulletin its target, the old file there (by identity)
// and the new file, the temporary (by identity, and by name where it has one). It says
// "temporaries made" while the run writes, "committing" (flushed to the disk) from before the
// first bulletin is placed, "committed" once every bulletin is placed, before the old files are
// removed. The run holds it locked all its life; a journal whose lock can be taken is a dead
// run's, and the next run recovers its board: rolled back while committing, rolled forward once
// committed, and every leftover file beside the targets that the journal names by identity
// removed. Anonymous temporaries need nothing: they vanish with their process.
//
// The names a commit gives beside a target (a temporary named late, an old file's backup or
// second name) are random, so a journal finds them by identity among the names of the
// temporaries' pattern beside the target.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/bulletin_file.h"
#include "platform/file_identity.h"

namespace korven::platform {

enum class JournalState : std::uint8_t {
  kTemporariesMade = 1,
  kCommitting = 2,  // some targets may hold their new file, some their old one
  kCommitted = 3,   // every target holds its new file; old files may be left beside
};

struct JournalEntry {
  std::array<char, kPathRoom> target_path{};
  FileIdentity old_file;  // not known: there was no file at the target
  FileIdentity new_file;
  std::array<char, kPathRoom> temporary_path{};  // "" where it has no name
};

// The most bytes a journal takes: a header and every entry with both paths at their longest.
inline constexpr std::size_t kJournalHeader = 6;
inline constexpr std::size_t kJournalEntryFixed = 1 + 4 * 8 + 2 * 2;
inline constexpr std::size_t kJournalRoom =
    kJournalHeader + kMaxBulletins * (kJournalEntryFixed + 2 * (kPathRoom - 1));

struct JournalRecord {
  JournalState state = JournalState::kTemporariesMade;
  std::array<JournalEntry, kMaxBulletins> entries{};
  std::size_t count = 0;
};

// The record as it is written to the file, and read back; decoding refuses anything that is not
// exactly a record (a journal is outside input). Encoding gives the size, or 0 when out is short.
std::size_t encode_journal(const JournalRecord& record, std::span<unsigned char> out);
bool decode_journal(std::span<const unsigned char> bytes, JournalRecord& record);

// The run's own journal. Its file is made in the folder of its first bulletin, when there is
// something to find again: at the first temporary with a name, else by the commit. Every call is
// a no-op once it could not be written (failed), and the commit then places nothing.
struct CommitJournal {
  bool enabled = false;  // records nothing until enabled
  JournalRecord record;
  std::array<const BulletinFile*, kMaxBulletins> bulletins{};  // each entry's, null once gone
  int handle = -1;  // the system's descriptor of the open, locked file; -1 for none
  std::array<char, kPathRoom> path{};
  bool failed = false;
  std::array<unsigned char, kJournalRoom> encoded{};
};

// The one journal of this process's run, which the disk's bulletins record themselves in once
// enabled (by the program; a test or a tool commits without one unless it asks).
CommitJournal& run_journal();
void enable_commit_journal();

// Records a bulletin just made with a temporary (kind kFile; any other is left out), as
// JournalingSteps does.
void journal_bulletin(CommitJournal& journal, const BulletinFile& file);
// A bulletin closed: once none is left, the journal is removed.
void journal_discarded(CommitJournal& journal, const BulletinFile& file);
// Marks the commit: kCommitting is written and flushed before anything is placed. False when it
// could not be written: then nothing may be placed.
bool journal_mark(CommitJournal& journal, JournalState state);
// Removes the journal and its file (after the commit's clean-up, or when the run fails before).
void remove_journal(CommitJournal& journal);
// From a signal handler (async-signal-safe): removes the run's journal file, whose temporaries
// were removed just before.
void remove_journal_in_signal_handler();

// Steps that record each temporary in the journal as soon as it is made, and forget a bulletin
// discarded: the steps a bulletin of the run is created with. (A kill inside make_temporary,
// between the named file's creation and its record, still leaves it unlisted.) A bulletin
// written over in place has no journal.
class JournalingSteps final : public BulletinSteps {
 public:
  JournalingSteps(BulletinSteps& inner, CommitJournal& journal)
      : inner_(inner), journal_(journal) {}

  Found resolve(BulletinFile& file, const char* path) override {
    return inner_.resolve(file, path);
  }
  Sameness leads_to_target(const BulletinFile& file, const char* path) override {
    return inner_.leads_to_target(file, path);
  }
  Sameness same_place(const BulletinFile& file, const BulletinFile& other) override {
    return inner_.same_place(file, other);
  }
  Made make_temporary(BulletinFile& file) override;
  bool open_in_place(BulletinFile& file) override { return inner_.open_in_place(file); }
  StepOutcome keep_permissions(BulletinFile& file) override {
    return inner_.keep_permissions(file);
  }
  StepOutcome flush(BulletinFile& file) override { return inner_.flush(file); }
  FileIdentity identity_at_target(const BulletinFile& file) override {
    return inner_.identity_at_target(file);
  }
  StepOutcome place(BulletinFile& file) override { return inner_.place(file); }
  StepOutcome restore(BulletinFile& file) override { return inner_.restore(file); }
  StepOutcome remove_target(BulletinFile& file) override { return inner_.remove_target(file); }
  StepOutcome remove_temporary(BulletinFile& file) override {
    return inner_.remove_temporary(file);
  }
  StepOutcome write_over(BulletinFile& file, std::string_view bytes) override {
    return inner_.write_over(file, bytes);
  }
  void hold_interrupts() override { inner_.hold_interrupts(); }
  void release_interrupts() override { inner_.release_interrupts(); }
  void pause(std::uint32_t milliseconds) override { inner_.pause(milliseconds); }
  void discard(BulletinFile& file) override;

 private:
  BulletinSteps& inner_;
  CommitJournal& journal_;
};

// Puts right what dead runs left in the folders of bulletin_path (the folder it is in and the
// folder of the file it leads to): each journal of this user that no live run holds. True when
// something was recovered.
bool recover_interrupted_commits(const char* bulletin_path);

// The system's side (os/commit_journal_<system>.cc).
namespace journal_system {

// Makes a new journal file in folder, locked for this process; handle and path set.
bool create(CommitJournal& journal, const char* folder);
// Writes bytes as the whole file; flushed to the disk when `flush`.
bool write(CommitJournal& journal, std::span<const unsigned char> bytes, bool flush);
// Removes the file, closes it and flushes its folder.
void remove(CommitJournal& journal);
// The identity of the file at path, links not followed.
FileIdentity identity_at(const char* path);

// Recovery. Calls found(context, bytes) for each journal in the folders of bulletin_path that
// is a regular file of this user and whose lock could be taken; the journal is removed when
// found returns true.
using FoundJournal = bool (*)(void* context, std::span<const unsigned char> bytes);
void for_each_dead_journal(const char* bulletin_path, FoundJournal found, void* context,
                           std::span<unsigned char> buffer);
// Calls beside(context, path, identity) for each regular file beside target whose name is of
// the pattern of target's temporaries and backups.
using BesideFile = void (*)(void* context, const char* path, const FileIdentity& identity);
void for_each_temporary_beside(const char* target, BesideFile beside, void* context);
// Moves from over to (replacing it); removes path. Each flushed to the disk.
bool move_over(const char* from, const char* to);
bool remove_file(const char* path);

}  // namespace journal_system

}  // namespace korven::platform
