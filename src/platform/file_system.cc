/*
 * Forwards each operation of the file table to the platform's own function for real files. The
 * functions ignore the context pointer and keep no state, so the result, a refusal or the first
 * failed index reaches the caller just as the platform call left it.
 */
#include "platform/file_system.h"

namespace korven::platform {

namespace {

bool disk_open_input(void*, InputStream& in, const char* path, std::span<char> buffer) {
  return open_input_file(in, path, buffer);
}

FileIdentity disk_identity_of_input(void*, const InputStream& in) { return identity_of_fd(in.fd); }

bool disk_create_bulletin(void*, BulletinFile& file, const char* path,
                          const GuardedFiles& guarded,
                          std::span<const BulletinFile* const> earlier, BulletinRefusal& refusal) {
  return create_bulletin_file(file, path, guarded, earlier, refusal);
}

void disk_attach_bulletin_stream(void*, BulletinFile& file, OutStream& stream) {
  attach_bulletin_stream(file, stream);
}

bool disk_finish_bulletin(void*, BulletinFile& file) { return finish_bulletin_file(file); }

bool disk_commit_bulletins(void*, std::span<BulletinFile* const> files,
                           std::size_t& first_failed) {
  return commit_bulletin_files(files, first_failed);
}

void disk_discard_bulletin(void*, BulletinFile& file) { discard_bulletin_file(file); }

// The initialisers are positional and must keep the order of FileSystem's members. No two
// operations share a signature, so a swapped pair does not compile. The context is null because no
// function here reads it.
constexpr FileSystem kDisk{nullptr,
                           disk_open_input,
                           disk_identity_of_input,
                           disk_create_bulletin,
                           disk_attach_bulletin_stream,
                           disk_finish_bulletin,
                           disk_commit_bulletins,
                           disk_discard_bulletin};

}  // namespace

const FileSystem& disk_file_system() { return kDisk; }

}  // namespace korven::platform
