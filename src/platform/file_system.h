// The files the run opens, creates and replaces, behind one table of operations: the real disk,
// or a file system in memory so that whole runs can be tested and fuzzed without a disk.
#pragma once

#include <cstddef>
#include <span>

#include "platform/bulletin_file.h"
#include "platform/file_identity.h"
#include "platform/out_stream.h"
#include "platform/text_input.h"

namespace korven::platform {

struct FileSystem {
  void* context = nullptr;  // handed to every operation
  // Opens path for reading as open_input_file does. The stream is closed with close_input.
  bool (*open_input)(void* context, InputStream& in, const char* path, std::span<char> buffer);
  // Which file an opened input is.
  FileIdentity (*identity_of_input)(void* context, const InputStream& in);
  // As create_bulletin_file.
  bool (*create_bulletin)(void* context, BulletinFile& file, const char* path,
                          const GuardedFiles& guarded,
                          std::span<const BulletinFile* const> earlier, BulletinRefusal& refusal);
  // Points stream at the sink the created bulletin is written to.
  void (*attach_bulletin_stream)(void* context, BulletinFile& file, OutStream& stream);
  // As finish_bulletin_file, after the stream has been flushed.
  bool (*finish_bulletin)(void* context, BulletinFile& file);
  // As commit_bulletin_files.
  bool (*commit_bulletins)(void* context, std::span<BulletinFile* const> files,
                           std::size_t& first_failed);
  // As discard_bulletin_file.
  void (*discard_bulletin)(void* context, BulletinFile& file);
};

// The operating system's files.
const FileSystem& disk_file_system();

}  // namespace korven::platform
