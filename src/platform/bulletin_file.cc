#include "platform/bulletin_file.h"

namespace korven::platform {

void reset_bulletin_file(BulletinFile& file) {
  file.kind = BulletinKind::kNone;
  file.fd = -1;
  file.target_path[0] = '\0';
  file.temporary_path[0] = '\0';
  file.target = FileIdentity{};
  file.stream = nullptr;
  file.previous_size = 0;
  file.previous_kept = false;
}

void attach_bulletin_stream(BulletinFile& file, OutStream& stream) {
  if (file.kind == BulletinKind::kInPlace) {
    attach_memory_out_stream(stream, file.content);
    file.stream = &stream;
  } else {
    attach_out_stream(stream, file.fd);
  }
}

}  // namespace korven::platform
