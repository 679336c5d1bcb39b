#include "platform/bulletin_file.h"

namespace korven::platform {

void attach_bulletin_stream(BulletinFile& file, OutStream& stream) {
  attach_out_stream(stream, file.fd);
}

}  // namespace korven::platform
