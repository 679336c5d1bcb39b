// The commit journal's record, the run's journal through a commit, and the recovery of a dead
// run's board, the same on every system; the files themselves are the system's.
#include "commit/commit_journal.h"

#include <cstring>
#include <string_view>

namespace korven::commit {

using platform::BulletinFile;
using platform::BulletinKind;
using platform::CommitJournal;
using platform::FileIdentity;
using platform::PathLeadsTo;
using platform::StepOutcome;
using platform::JournalEntry;
using platform::JournalRecord;
using platform::JournalState;
using platform::TemporaryMade;
using platform::identity_of_fd;
using platform::kMaxBulletins;
using platform::kPathRoom;
using platform::same_file;

namespace {

constexpr std::array<unsigned char, 4> kMagic = {'K', 'V', 'J', '1'};

// Little-endian numbers, so that a journal reads the same on any machine.
class Writer {
 public:
  explicit Writer(std::span<unsigned char> out) : out_(out) {}
  void bytes(const void* data, std::size_t size) {
    if (size > out_.size() - used_) {
      short_ = true;
      return;
    }
    if (size != 0) std::memcpy(out_.data() + used_, data, size);
    used_ += size;
  }
  void number(std::uint64_t value, int width) {
    std::array<unsigned char, 8> little{};
    for (int i = 0; i < width; ++i) little[static_cast<std::size_t>(i)] =
        static_cast<unsigned char>(value >> (8 * i));
    bytes(little.data(), static_cast<std::size_t>(width));
  }
  std::size_t size() const { return short_ ? 0 : used_; }

 private:
  std::span<unsigned char> out_;
  std::size_t used_ = 0;
  bool short_ = false;
};

class Reader {
 public:
  explicit Reader(std::span<const unsigned char> in) : in_(in) {}
  bool bytes(void* data, std::size_t size) {
    if (size > in_.size() - used_) return false;
    if (size != 0) std::memcpy(data, in_.data() + used_, size);
    used_ += size;
    return true;
  }
  bool number(std::uint64_t& value, int width) {
    std::array<unsigned char, 8> little{};
    if (!bytes(little.data(), static_cast<std::size_t>(width))) return false;
    value = 0;
    for (int i = width; i-- > 0;) value = value << 8 | little[static_cast<std::size_t>(i)];
    return true;
  }
  bool at_end() const { return used_ == in_.size(); }

 private:
  std::span<const unsigned char> in_;
  std::size_t used_ = 0;
};

void write_identity(Writer& out, const FileIdentity& identity) {
  out.number(identity.device, 8);
  out.number(identity.inode, 8);
}

bool read_identity(Reader& in, FileIdentity& identity, bool known) {
  identity.known = known;
  return in.number(identity.device, 8) && in.number(identity.inode, 8);
}

// A path of the record: a length, then as many bytes, none of them NUL.
bool read_path(Reader& in, std::size_t length, std::span<char> out) {
  if (length >= out.size() || !in.bytes(out.data(), length)) return false;
  out[length] = '\0';
  return std::strlen(out.data()) == length;
}

}  // namespace

std::size_t encode_journal(const JournalRecord& record, std::span<unsigned char> out) {
  Writer writer(out);
  writer.bytes(kMagic.data(), kMagic.size());
  writer.number(static_cast<std::uint8_t>(record.state), 1);
  writer.number(record.count, 1);
  for (std::size_t index = 0; index < record.count && index < kMaxBulletins; ++index) {
    const JournalEntry& entry = record.entries[index];
    const std::size_t target = std::strlen(entry.target_path.data());
    const std::size_t temporary = std::strlen(entry.temporary_path.data());
    writer.number((entry.old_file.known ? 1u : 0u) | (entry.new_file.known ? 2u : 0u), 1);
    write_identity(writer, entry.old_file);
    write_identity(writer, entry.new_file);
    writer.number(target, 2);
    writer.number(temporary, 2);
    writer.bytes(entry.target_path.data(), target);
    writer.bytes(entry.temporary_path.data(), temporary);
  }
  return writer.size();
}

bool decode_journal(std::span<const unsigned char> bytes, JournalRecord& record) {
  Reader reader(bytes);
  std::array<unsigned char, 4> magic{};
  std::uint64_t state = 0;
  std::uint64_t count = 0;
  if (!reader.bytes(magic.data(), magic.size()) || magic != kMagic ||
      !reader.number(state, 1) || !reader.number(count, 1) ||
      state < static_cast<std::uint8_t>(JournalState::kTemporariesMade) ||
      state > static_cast<std::uint8_t>(JournalState::kCommitted) || count > kMaxBulletins) {
    return false;
  }
  record.state = static_cast<JournalState>(state);
  record.count = static_cast<std::size_t>(count);
  for (std::size_t index = 0; index < record.count; ++index) {
    JournalEntry& entry = record.entries[index];
    std::uint64_t flags = 0;
    std::uint64_t target = 0;
    std::uint64_t temporary = 0;
    if (!reader.number(flags, 1) || flags > 3 ||
        !read_identity(reader, entry.old_file, (flags & 1) != 0) ||
        !read_identity(reader, entry.new_file, (flags & 2) != 0) || !reader.number(target, 2) ||
        !reader.number(temporary, 2) || target == 0 ||
        !read_path(reader, static_cast<std::size_t>(target), entry.target_path) ||
        !read_path(reader, static_cast<std::size_t>(temporary), entry.temporary_path)) {
      return false;
    }
  }
  return reader.at_end();
}

namespace {

// The folder part of a path: up to its last separator.
bool folder_of(const char* path, std::span<char> out);

bool any_named(const CommitJournal& journal) {
  for (std::size_t index = 0; index < journal.record.count; ++index) {
    if (journal.bulletins[index] != nullptr && journal.record.entries[index].temporary_path[0]) {
      return true;
    }
  }
  return false;
}

// The whole record to the file; flushed where the commit depends on it. The file is made when
// there is something to find again: a named temporary, or the commit.
bool write_record(CommitJournal& journal, bool flush) {
  if (journal.failed || journal.record.count == 0) return !journal.failed;
  if (journal.handle < 0) {
    if (!flush && !any_named(journal)) return true;
    std::array<char, kPathRoom> folder{};
    if (!folder_of(journal.record.entries[0].target_path.data(), folder) ||
        !platform::journal_system::create(journal, folder.data())) {
      journal.failed = true;
      return false;
    }
  }
  const std::size_t size = encode_journal(journal.record, journal.encoded);
  if (size == 0 || !platform::journal_system::write(journal, std::span(journal.encoded).first(size), flush)) {
    journal.failed = true;
  }
  return !journal.failed;
}

// The folder part of a path: up to its last separator.
bool folder_of(const char* path, std::span<char> out) {
  const std::string_view whole(path);
  const std::size_t separator = whole.find_last_of("/\\");
  if (separator == std::string_view::npos) return false;
  const std::size_t length = separator == 0 ? 1 : separator;
  if (length >= out.size()) return false;
  std::memcpy(out.data(), path, length);
  out[length] = '\0';
  return true;
}

bool live_entries(const CommitJournal& journal) {
  for (std::size_t index = 0; index < journal.record.count; ++index) {
    if (journal.bulletins[index] != nullptr) return true;
  }
  return false;
}

}  // namespace

void journal_bulletin(CommitJournal& journal, const BulletinFile& file) {
  if (!journal.enabled || file.kind != BulletinKind::kFile || journal.failed) return;
  std::size_t index = 0;
  while (index < journal.record.count && journal.bulletins[index] != &file) ++index;
  if (index == kMaxBulletins) {
    journal.failed = true;
    return;
  }
  JournalEntry& entry = journal.record.entries[index];
  std::memcpy(entry.target_path.data(), file.target_path.data(), entry.target_path.size());
  std::memcpy(entry.temporary_path.data(), file.temporary_path.data(),
              entry.temporary_path.size());
  entry.old_file = file.target;
  entry.new_file = identity_of_fd(file.fd);
  journal.bulletins[index] = &file;
  if (index == journal.record.count) ++journal.record.count;
  // A journal that does not know its temporary cannot find it again.
  if (!entry.new_file.known) journal.failed = true;
  // Not flushed: a run killed now leaves its temporaries in the system's cache with the journal.
  write_record(journal, false);
}

void journal_discarded(CommitJournal& journal, const BulletinFile& file) {
  for (std::size_t index = 0; index < journal.record.count; ++index) {
    if (journal.bulletins[index] == &file) journal.bulletins[index] = nullptr;
  }
  if (journal.record.count != 0 && !live_entries(journal)) remove_journal(journal);
}

TemporaryMade JournalingSteps::make_temporary(BulletinFile& file) {
  const TemporaryMade made = inner_.make_temporary(file);
  if (made == TemporaryMade::kTemporary) journal_bulletin(journal_, file);
  return made;
}

void JournalingSteps::discard(BulletinFile& file) {
  inner_.discard(file);
  journal_discarded(journal_, file);
}

StepOutcome JournalingSteps::mark(JournalState state) {
  return journal_mark(journal_, state) ? StepOutcome::kDone : StepOutcome::kFailed;
}

bool journal_mark(CommitJournal& journal, JournalState state) {
  const bool again = journal.record.state != JournalState::kTemporariesMade;
  if (state == JournalState::kCommitting && again) {
    // Again, after a "committed" that may not be on the disk (which failed the journal alone):
    // the whole record is written once more, the old files as they were, to undo the commit.
    journal.failed = false;
  } else if (state == JournalState::kCommitting) {
    // The old file is the one at the target now, which the commit exchanges.
    for (std::size_t index = 0; index < journal.record.count; ++index) {
      JournalEntry& entry = journal.record.entries[index];
      if (journal.bulletins[index] != nullptr && entry.old_file.known) {
        const FileIdentity now = platform::journal_system::identity_at(entry.target_path.data());
        if (now.known) entry.old_file = now;
      }
    }
  }
  journal.record.state = state;
  return write_record(journal, true);
}

void remove_journal(CommitJournal& journal) {
  if (journal.handle >= 0) platform::journal_system::remove(journal);
  journal.handle = -1;
  journal.path[0] = '\0';
  journal.record.count = 0;
  journal.record.state = JournalState::kTemporariesMade;
  journal.bulletins = {};
  journal.failed = false;
}

namespace {

// What one dead run's journal has put right.
struct Recovery {
  const JournalEntry* entry = nullptr;
  JournalState state = JournalState::kTemporariesMade;
  FileIdentity at_target;
  bool restore = false;  // the old file is to go back to the target from its backup name
  bool recovered = false;
};

bool known_same(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && same_file(a, b);
}

void put_back(void* context, const char* path, const FileIdentity& identity) {
  Recovery& recovery = *static_cast<Recovery*>(context);
  if (!recovery.restore || !known_same(identity, recovery.entry->old_file)) return;
  if (platform::journal_system::move_over(path, recovery.entry->target_path.data())) {
    recovery.restore = false;
    recovery.at_target = identity;
    recovery.recovered = true;
  }
}

// A name beside the target goes when its file is the journal's and not the one the target is
// to keep, or when the target holds that same file (the name is then a second one).
void clear_away(void* context, const char* path, const FileIdentity& identity) {
  Recovery& recovery = *static_cast<Recovery*>(context);
  const JournalEntry& entry = *recovery.entry;
  const bool is_new = known_same(identity, entry.new_file);
  const bool is_old = known_same(identity, entry.old_file);
  if (!is_new && !is_old) return;
  const bool kept = recovery.state == JournalState::kCommitted ? is_new : is_old;
  if (kept && !known_same(identity, recovery.at_target)) return;
  if (platform::journal_system::remove_file(path)) recovery.recovered = true;
}

// One bulletin of a dead run. The journal is outside input: a planted one must not make this
// run rename or remove a file it did not record. So only names of the temporaries' pattern
// beside the recorded target are touched, only files whose identity is the journal's, and a
// target only while it holds the journal's new file; anything else there is left alone (it may
// be another run's).
bool recover_entry(const JournalEntry& entry, JournalState state) {
  Recovery recovery{&entry, state, platform::journal_system::identity_at(entry.target_path.data())};
  if (state == JournalState::kCommitting) {
    const bool holds_new = known_same(recovery.at_target, entry.new_file);
    if (entry.old_file.known && (holds_new || !recovery.at_target.known)) {
      recovery.restore = true;
      platform::journal_system::for_each_temporary_beside(entry.target_path.data(), put_back, &recovery);
    } else if (!entry.old_file.known && holds_new &&
               platform::journal_system::remove_file(entry.target_path.data())) {
      recovery.at_target = FileIdentity{};
      recovery.recovered = true;
    }
  }
  platform::journal_system::for_each_temporary_beside(entry.target_path.data(), clear_away, &recovery);
  return recovery.recovered;
}

struct DeadJournal {
  JournalRecord& record;
  bool recovered = false;
};

bool recover_journal(void* context, std::span<const unsigned char> bytes) {
  DeadJournal& found = *static_cast<DeadJournal*>(context);
  // One that is not a journal at all is left as it is.
  if (!decode_journal(bytes, found.record)) return bytes.empty();
  for (std::size_t index = 0; index < found.record.count; ++index) {
    if (recover_entry(found.record.entries[index], found.record.state)) found.recovered = true;
  }
  return true;
}

}  // namespace

bool recover_interrupted_commits(const char* bulletin_path, RecoverySpace& space) {
  DeadJournal found{space.record};
  platform::journal_system::for_each_dead_journal(bulletin_path, recover_journal, &found,
                                                  space.bytes);
  return found.recovered;
}

}  // namespace korven::commit
