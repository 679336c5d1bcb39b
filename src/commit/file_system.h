// The files the run opens, creates and replaces, behind one interface: the real disk, a file
// system in memory so that whole runs can be tested and fuzzed without a disk, or a board's DOS
// paths mapped onto another one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "commit/bulletin_transaction.h"
#include "commit/commit_journal.h"
#include "platform/bulletin_file.h"
#include "platform/file_identity.h"
#include "platform/host_files.h"
#include "platform/out_stream.h"
#include "platform/text_input.h"

namespace korven::commit {

class FileSystem {
 public:
  // Opens path for reading as open_input_file does. The stream is closed with close_input.
  virtual bool open_input(platform::InputStream& in, const char* path, std::span<char> buffer) = 0;
  // What path names, links followed, and a regular file's size: asked before a file that must be
  // a regular one is opened, as a FIFO or a device could keep the run waiting.
  virtual platform::HostFileKind file_kind(const char* path, std::uint64_t& size) = 0;
  // Which file an opened input is.
  virtual platform::FileIdentity identity_of_input(const platform::InputStream& in) = 0;
  // As create_bulletin_file.
  virtual bool create_bulletin(platform::BulletinFile& file, const char* path,
                               const GuardedFiles& guarded,
                               std::span<const platform::BulletinFile* const> earlier,
                               BulletinRefusal& refusal) = 0;
  // Points stream at the sink the created bulletin is written to.
  virtual void attach_bulletin_stream(platform::BulletinFile& file,
                                      platform::OutStream& stream) = 0;
  // As finish_bulletin_file, after the stream has been flushed.
  virtual bool finish_bulletin(platform::BulletinFile& file) = 0;
  // As commit_bulletin_files, on this file system's steps.
  virtual bool commit_bulletins(std::span<platform::BulletinFile* const> files,
                                std::size_t& first_failed, const CommitOptions& options) = 0;
  // As discard_bulletin_file.
  virtual void discard_bulletin(platform::BulletinFile& file) = 0;
  // Puts right the bulletins a killed run left beside path (commit_journal.h); true when it
  // did. A file system whose runs cannot be killed midway has nothing to do.
  virtual bool recover_bulletins(const char* path) {
    static_cast<void>(path);
    return false;
  }

 protected:
  ~FileSystem() = default;
};

// The operating system's files. It holds the journal of its commits and the working state of
// a recovery (large: its owner keeps it in static storage, or a test on the heap). The journal
// records nothing until journal_commits (the program asks; a test or a tool commits without).
class DiskFileSystem final : public FileSystem {
 public:
  void journal_commits() { journal_.enabled = true; }
  bool open_input(platform::InputStream& in, const char* path, std::span<char> buffer) override;
  platform::HostFileKind file_kind(const char* path, std::uint64_t& size) override;
  platform::FileIdentity identity_of_input(const platform::InputStream& in) override;
  bool create_bulletin(platform::BulletinFile& file, const char* path, const GuardedFiles& guarded,
                       std::span<const platform::BulletinFile* const> earlier,
                       BulletinRefusal& refusal) override;
  void attach_bulletin_stream(platform::BulletinFile& file, platform::OutStream& stream) override;
  bool finish_bulletin(platform::BulletinFile& file) override;
  bool commit_bulletins(std::span<platform::BulletinFile* const> files, std::size_t& first_failed,
                        const CommitOptions& options) override;
  void discard_bulletin(platform::BulletinFile& file) override;
  bool recover_bulletins(const char* path) override;

 private:
  platform::CommitJournal journal_;
  RecoverySpace recovery_;
};

}  // namespace korven::commit
