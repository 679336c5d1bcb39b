/*
 * Turns DOS paths into host paths and passes the work to the file system below. Calls that take a
 * path go through map, which records the outcome in last_result_ and has the host path written to
 * mapped_; calls on an opened input or a created bulletin are forwarded unchanged. The next path
 * call overwrites both members, so whoever wants to report a failed path must read them first.
 */
#include "dos/dos_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korven::dos {

using commit::BulletinRefusal;
using commit::CommitOptions;
using commit::GuardedFiles;
using platform::BulletinFile;
using platform::FileIdentity;
using platform::InputStream;
using platform::OutStream;


// path must be a NUL-terminated string, since strlen measures it, and drives_ must have been set
// by the two-argument constructor.
bool DosFileSystem::map(const char* path) {
  last_result_ = map_dos_path(*drives_, {path, std::strlen(path)}, mapped_);
  return last_result_ == DosPathResult::kMapped;
}

bool DosFileSystem::open_input(InputStream& in, const char* path, std::span<char> buffer) {
  if (!map(path)) {
    in = InputStream{};
    // Nothing was found; a host path too long for the mapping might name a file, though.
    in.open_failure = {last_result_ == DosPathResult::kTooLong ? ENAMETOOLONG : ENOENT};
    return false;
  }
  return host_->open_input(in, mapped_.c_str(), buffer);
}

platform::HostFileKind DosFileSystem::file_kind(const char* path, std::uint64_t& size) {
  // When the path does not map, size is left as the caller had it.
  return map(path) ? host_->file_kind(mapped_.c_str(), size) : platform::HostFileKind::kMissing;
}

FileIdentity DosFileSystem::identity_of_input(const InputStream& in) {
  return host_->identity_of_input(in);
}

bool DosFileSystem::create_bulletin(BulletinFile& file, const char* path,
                                    const GuardedFiles& guarded,
                                    std::span<const BulletinFile* const> earlier,
                                    BulletinRefusal& refusal) {
  const std::size_t count = std::min(guarded.paths.size(), kMaxGuardedPaths);
  for (std::size_t index = 0; index < count; ++index) {
    const char* guarded_path = guarded.paths[index];
    // Each guarded path needs a slot of its own, because guarded_paths_ keeps a pointer into it
    // until the host call. Calling map_dos_path directly, not map, leaves last_result_ to describe
    // the bulletin's own path.
    HostPath& mapped = guarded_mapped_[index];
    const bool maps = map_dos_path(*drives_, {guarded_path, std::strlen(guarded_path)}, mapped) ==
                      DosPathResult::kMapped;
    guarded_paths_[index] = maps ? mapped.c_str() : guarded_path;
  }
  if (!map(path)) {
    refusal = BulletinRefusal::kCannotCreate;
    return false;
  }
  const GuardedFiles mapped_guarded{guarded.own_files, {guarded_paths_.data(), count}};
  return host_->create_bulletin(file, mapped_.c_str(), mapped_guarded, earlier, refusal);
}

void DosFileSystem::attach_bulletin_stream(BulletinFile& file, OutStream& stream) {
  host_->attach_bulletin_stream(file, stream);
}

bool DosFileSystem::finish_bulletin(BulletinFile& file) { return host_->finish_bulletin(file); }

bool DosFileSystem::recover_bulletins(const char* path) {
  // False means either that the path does not map or that the host put nothing right.
  return map(path) && host_->recover_bulletins(mapped_.c_str());
}

bool DosFileSystem::commit_bulletins(std::span<BulletinFile* const> files,
                                     std::size_t& first_failed, const CommitOptions& options) {
  return host_->commit_bulletins(files, first_failed, options);
}

void DosFileSystem::discard_bulletin(BulletinFile& file) { host_->discard_bulletin(file); }

}  // namespace korven::dos
