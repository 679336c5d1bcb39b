// The record of a run's commit journal (commit/commit_journal.h) and the system's side of its
// file (os/commit_journal_<system>.cc): what a journal holds, and the calls that make, write,
// find and remove journal files and the leftovers beside a target.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/bulletin_file.h"
#include "platform/file_identity.h"

namespace korven::platform {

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

// From a signal handler (async-signal-safe): removes the run's journal file, whose temporaries
// were removed just before.
void remove_journal_in_signal_handler();

}  // namespace korven::platform
