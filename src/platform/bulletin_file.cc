#include "platform/bulletin_file.h"

namespace korven::platform {

void attach_bulletin_stream(BulletinFile& file, OutStream& stream) {
  if (file.kind == BulletinKind::kInPlace) {
    attach_memory_out_stream(stream, file.content);
    file.stream = &stream;
  } else {
    attach_out_stream(stream, file.fd);
  }
}

}  // namespace korven::platform
