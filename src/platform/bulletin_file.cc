#include "platform/bulletin_file.h"

namespace korven::platform {

void attach_bulletin_stream(BulletinFile& file, OutStream& stream) {
  attach_out_stream(stream, file.fd);
}

bool commit_bulletin_files(std::span<BulletinFile* const> files, std::size_t& first_failed) {
  bool committed = true;
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (!commit_bulletin_file(*files[index]) && committed) {
      committed = false;
      first_failed = index;
    }
  }
  return committed;
}

}  // namespace korven::platform
