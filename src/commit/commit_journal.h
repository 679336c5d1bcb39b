// The journal of a run's commit, so that a run killed at any moment leaves its bulletins in a
// state the next run can put right. One hidden file per run, in the folder of its first bulletin
// with a temporary, records for each such bulletin its target, the old file there (by identity)
// and the new file, the temporary (by identity, and by name where it has one). It says
// "temporaries made" while the run writes, "committing" (flushed to the disk) from before the
// first bulletin is placed, "committed" once every bulletin is placed, before the old files are
// removed (a "committed" that may not have reached the disk is written over with "committing"
// again, and the commit undone). The run holds it locked all its life; a journal whose lock can
// be taken is a dead run's, and the next run recovers its board: rolled back while committing,
// rolled forward once committed, and every leftover file beside the targets that the journal
// names by identity removed. Anonymous temporaries need nothing: they vanish with their
// process.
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

#include "commit/bulletin_transaction.h"
#include "platform/bulletin_file.h"
#include "platform/file_identity.h"
#include "platform/journal_file.h"

namespace korven::commit {

// The record as it is written to the file, and read back; decoding refuses anything that is not
// exactly a record (a journal is outside input). Encoding gives the size, or 0 when out is short.
std::size_t encode_journal(const platform::JournalRecord& record, std::span<unsigned char> out);
bool decode_journal(std::span<const unsigned char> bytes, platform::JournalRecord& record);

// Records a bulletin just made with a temporary (kind kFile; any other is left out), as
// JournalingSteps does.
void journal_bulletin(platform::CommitJournal& journal, const platform::BulletinFile& file);
// A bulletin closed: once none is left, the journal is removed.
void journal_discarded(platform::CommitJournal& journal, const platform::BulletinFile& file);
// Marks the commit: kCommitting is written and flushed before anything is placed. False when it
// could not be written: then nothing may be placed. kCommitting after a kCommitted that failed
// writes the whole record again, so that the commit can be undone.
bool journal_mark(platform::CommitJournal& journal, platform::JournalState state);
// Removes the journal and its file (after the commit's clean-up, or when the run fails before).
void remove_journal(platform::CommitJournal& journal);

// Steps that record each temporary in the journal as soon as it is made, mark the commit in it,
// and forget a bulletin discarded: the steps a bulletin of the run is created and committed
// with. (A kill inside make_temporary,
// between the named file's creation and its record, still leaves it unlisted.) A bulletin
// written over in place has no journal.
class JournalingSteps final : public platform::BulletinSteps {
 public:
  JournalingSteps(platform::BulletinSteps& inner, platform::CommitJournal& journal)
      : inner_(inner), journal_(journal) {}

  platform::PathLeadsTo resolve(platform::BulletinFile& file, const char* path) override {
    return inner_.resolve(file, path);
  }
  platform::Sameness leads_to_target(const platform::BulletinFile& file,
                                     const char* path) override {
    return inner_.leads_to_target(file, path);
  }
  platform::Sameness same_place(const platform::BulletinFile& file,
                                const platform::BulletinFile& other) override {
    return inner_.same_place(file, other);
  }
  platform::TemporaryMade make_temporary(platform::BulletinFile& file) override;
  bool open_in_place(platform::BulletinFile& file) override { return inner_.open_in_place(file); }
  platform::StepOutcome keep_permissions(platform::BulletinFile& file) override {
    return inner_.keep_permissions(file);
  }
  platform::StepOutcome flush(platform::BulletinFile& file) override { return inner_.flush(file); }
  platform::FileIdentity identity_at_target(const platform::BulletinFile& file) override {
    return inner_.identity_at_target(file);
  }
  platform::StepOutcome place(platform::BulletinFile& file) override { return inner_.place(file); }
  platform::StepOutcome restore(platform::BulletinFile& file) override {
    return inner_.restore(file);
  }
  platform::StepOutcome remove_target(platform::BulletinFile& file) override {
    return inner_.remove_target(file);
  }
  platform::StepOutcome remove_temporary(platform::BulletinFile& file) override {
    return inner_.remove_temporary(file);
  }
  platform::StepOutcome write_over(platform::BulletinFile& file, std::string_view bytes) override {
    return inner_.write_over(file, bytes);
  }
  void hold_interrupts() override { inner_.hold_interrupts(); }
  void release_interrupts() override { inner_.release_interrupts(); }
  void pause(std::uint32_t milliseconds) override { inner_.pause(milliseconds); }
  void discard(platform::BulletinFile& file) override;
  platform::StepOutcome mark(platform::JournalState state) override;

 private:
  platform::BulletinSteps& inner_;
  platform::CommitJournal& journal_;
};

// The working state of a recovery: a dead run's journal as read, and its record. Its owner
// passes it to recover_interrupted_commits; it is too large for a stack.
struct RecoverySpace {
  std::array<unsigned char, platform::kJournalRoom> bytes{};
  platform::JournalRecord record;
};

// Puts right what dead runs left in the folders of bulletin_path (the folder it is in and the
// folder of the file it leads to): each journal of this user that no live run holds. True when
// something was recovered.
bool recover_interrupted_commits(const char* bulletin_path, RecoverySpace& space);

}  // namespace korven::commit
