/*
 * Carries out the file operations on the operating system's own files by handing each to the
 * platform layer or to the bulletin transaction. Creating, committing and discarding bulletins
 * share one journal, journal_: the first two run the disk steps through a JournalingSteps wrapper,
 * while a discard is entered separately. Recovery works in its own space, recovery_.
 */
#include "commit/file_system.h"

namespace korven::commit {

using platform::BulletinFile;
using platform::FileIdentity;
using platform::InputStream;
using platform::OutStream;
using platform::disk_bulletin_steps;
using platform::discard_bulletin_file;
using platform::identity_of_fd;
using platform::open_input_file;
using platform::finish_bulletin_file;

bool DiskFileSystem::open_input(InputStream& in, const char* path, std::span<char> buffer) {
  return open_input_file(in, path, buffer);
}

platform::HostFileKind DiskFileSystem::file_kind(const char* path, std::uint64_t& size) {
  return platform::host_file_kind(path, size);
}

FileIdentity DiskFileSystem::identity_of_input(const InputStream& in) {
  return identity_of_fd(in.fd);
}

bool DiskFileSystem::create_bulletin(BulletinFile& file, const char* path,
                                     const GuardedFiles& guarded,
                                     std::span<const BulletinFile* const> earlier,
                                     BulletinRefusal& refusal) {
  // The wrapper lasts for this call alone; what must outlive it is kept in journal_, which
  // commit_bulletins wraps around the disk steps again.
  JournalingSteps steps(disk_bulletin_steps(), journal_);
  return create_bulletin_file(file, path, guarded, earlier, refusal, steps);
}

void DiskFileSystem::attach_bulletin_stream(BulletinFile& file, OutStream& stream) {
  platform::attach_bulletin_stream(file, stream);
}

bool DiskFileSystem::finish_bulletin(BulletinFile& file) { return finish_bulletin_file(file); }

bool DiskFileSystem::commit_bulletins(std::span<BulletinFile* const> files,
                                      std::size_t& first_failed, const CommitOptions& options) {
  JournalingSteps steps(disk_bulletin_steps(), journal_);
  const bool committed = commit_bulletin_files(files, first_failed, steps, options);
  // Runs after a failed commit as well as a successful one, so the result is held in committed
  // until the journal is dealt with.
  remove_journal(journal_);
  return committed;
}

void DiskFileSystem::discard_bulletin(BulletinFile& file) {
  discard_bulletin_file(file);
  journal_discarded(journal_, file);
}

bool DiskFileSystem::recover_bulletins(const char* path) {
  return recover_interrupted_commits(path, recovery_);
}

}  // namespace korven::commit
