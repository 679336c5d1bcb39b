// What a bulletin's record and the disk's steps are on every system; the steps themselves are
// each system's (os/bulletin_file_<system>.cc).
#include "platform/bulletin_file.h"

#include "platform/file_descriptor.h"

namespace korven::platform {

void reset_bulletin_file(BulletinFile& file) {
  file.kind = BulletinKind::kNone;
  file.fd = -1;
  file.target_path[0] = '\0';
  file.temporary_path[0] = '\0';
  file.target = FileIdentity{};
  file.mode = 0;
  file.owner = 0;
  file.group = 0;
  file.target_fd = -1;
  file.placed = FileIdentity{};
  file.stream = nullptr;
  file.previous_size = 0;
  file.previous_kept = false;
}

bool finish_bulletin_file(BulletinFile& file) {
  switch (file.kind) {
    case BulletinKind::kFile:  // flushed by the commit, which then waits less
      if (file.fd >= 0) start_writing_back(file.fd);
      return true;
    case BulletinKind::kNone:
      return true;
    case BulletinKind::kInPlace:  // in memory until the commit, which writes it through fd
      return file.stream == nullptr || !file.stream->failed;
    case BulletinKind::kDevice:
      break;
  }
  if (file.fd < 0) return true;
  const bool written = close_descriptor(file.fd);
  file.fd = -1;
  return written;
}

void attach_bulletin_stream(BulletinFile& file, OutStream& stream) {
  if (file.kind == BulletinKind::kInPlace) {
    attach_memory_out_stream(stream, file.content);
    file.stream = &stream;
  } else {
    attach_out_stream(stream, file.fd);
  }
}

void DiskBulletinSteps::discard(BulletinFile& file) { discard_bulletin_file(file); }

namespace {
DiskBulletinSteps disk_steps;
}  // namespace

BulletinSteps& disk_bulletin_steps() { return disk_steps; }

}  // namespace korven::platform
