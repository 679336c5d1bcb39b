// A file system in memory for tests and fuzzing: named files with their bytes, folders, and
// bulletins written into memory that the caller supplies. Paths are compared as they are: no
// folder, link or case is resolved. Its bulletins are committed by the same transaction as the
// disk's, over steps of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "commit/file_system.h"
#include "platform/fixed_text.h"

namespace korven::platform {

enum class MemoryFileKind {
  kFile,
  kReadOnlyFile,
  kFolder,
  kClosedFolder,  // takes no new file: a bulletin over a file in it is written in place
  kUnopenableFile,  // there, but opening it for reading fails (as without permission)
  kFailingFile,     // opens, but a read past its bytes fails (as on a failing disk)
  kHeldFile,        // there, but another program holds it open without sharing it
};

struct MemoryFile {
  FixedText<255> path;
  std::span<const char> bytes;
  MemoryFileKind kind = MemoryFileKind::kFile;
  std::uint64_t serial = 0;  // which file it is: a replaced file is another one
};

enum class MemoryBulletinState { kOpen, kFinished, kCommitted, kDiscarded };

// One bulletin created through the file system, in the order of creation.
struct MemoryBulletin {
  FixedText<255> path;
  std::span<char> room;  // where it is written (an in-place one when committed); writing more fails
  const OutStream* stream = nullptr;
  MemoryBulletinState state = MemoryBulletinState::kOpen;
  std::uint64_t serial = 0;
};

class MemoryFileSystem final : public commit::FileSystem, private BulletinSteps {
 public:
  std::array<MemoryFile, 16> files;  // old bulletins at their backup names among them
  std::size_t file_count = 0;
  std::array<std::span<char>, kMaxBulletins> bulletin_rooms;  // the memory of each bulletin
  std::array<MemoryBulletin, kMaxBulletins> bulletins;
  std::size_t bulletin_count = 0;
  // The inputs opened, for telling which file an input stream is.
  std::array<const InputStream*, 4> opened{};
  std::array<FileIdentity, 4> opened_identity{};
  std::size_t opened_count = 0;
  std::uint64_t next_serial = 1;

  // The steps its commit is made of, for wrapping in a test; commit_steps, where set, are the
  // ones its commits go over (such a wrapping, for a whole run).
  BulletinSteps& steps() { return *this; }
  BulletinSteps* commit_steps = nullptr;

  bool open_input(InputStream& in, const char* path, std::span<char> buffer) override;
  HostFileKind file_kind(const char* path, std::uint64_t& size) override;
  FileIdentity identity_of_input(const InputStream& in) override;
  bool create_bulletin(BulletinFile& file, const char* path, const commit::GuardedFiles& guarded,
                       std::span<const BulletinFile* const> earlier,
                       commit::BulletinRefusal& refusal) override;
  void attach_bulletin_stream(BulletinFile& file, OutStream& stream) override;
  bool finish_bulletin(BulletinFile& file) override;
  bool commit_bulletins(std::span<BulletinFile* const> files, std::size_t& first_failed,
                        const commit::CommitOptions& options) override;
  void discard_bulletin(BulletinFile& file) override;

 private:
  PathLeadsTo resolve(BulletinFile& file, const char* path) override;
  Sameness leads_to_target(const BulletinFile& file, const char* path) override;
  Sameness same_place(const BulletinFile& file, const BulletinFile& other) override;
  TemporaryMade make_temporary(BulletinFile& file) override;
  bool open_in_place(BulletinFile& file) override;
  StepOutcome keep_permissions(BulletinFile&) override { return StepOutcome::kDone; }
  StepOutcome flush(BulletinFile& file) override;
  FileIdentity identity_at_target(const BulletinFile& file) override;
  StepOutcome place(BulletinFile& file) override;
  StepOutcome restore(BulletinFile& file) override;
  StepOutcome remove_target(BulletinFile& file) override;
  StepOutcome remove_temporary(BulletinFile& file) override;
  StepOutcome write_over(BulletinFile& file, std::string_view bytes) override;
  void hold_interrupts() override {}
  void release_interrupts() override {}
  void pause(std::uint32_t) override {}
  void discard(BulletinFile& file) override { discard_bulletin(file); }
  MemoryBulletin* bulletin_of(const BulletinFile& file);
  void start_bulletin(BulletinFile& file, BulletinKind kind);
};

// Adds a file, or replaces the one of the same path; false when the table is full.
bool add_memory_file(MemoryFileSystem& disk, std::string_view path, std::span<const char> bytes,
                     MemoryFileKind kind = MemoryFileKind::kFile);
// The file at path, or null.
const MemoryFile* find_memory_file(const MemoryFileSystem& disk, std::string_view path);
// Removes the file at path; false when there is none.
bool remove_memory_file(MemoryFileSystem& disk, std::string_view path);

// The file system of disk, which must outlive its use.
inline commit::FileSystem& memory_file_system(MemoryFileSystem& disk) { return disk; }

}  // namespace korven::platform
