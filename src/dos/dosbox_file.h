// A DOSBox configuration file read through a file system, line by line (dosbox_config.h), and
// what its lines tell said as DOSBox would be understood by a sysop.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "commit/file_system.h"
#include "dos/dos_path.h"
#include "dos/dosbox_config.h"
#include "platform/text_input.h"

namespace korven::dos {

// A DOSBox configuration larger than this is no configuration: it is refused unread.
inline constexpr std::uint64_t kMaxDosboxFileSize = 16 * 1024 * 1024;

// Where the lines about a configuration go, each given in parts (standard error, in the program).
class DosboxMessages {
 public:
  virtual void tell(std::initializer_list<std::string_view> parts) = 0;

 protected:
  ~DosboxMessages() = default;
};

// A configuration being read; large, so kept in static storage.
struct DosboxFile {
  platform::InputStream input;
  std::array<char, 16384> buffer{};
  // The start of a configuration line; the rest of a longer one is counted, not kept.
  std::array<char, kHostPathCapacity + 512> line{};
  DosboxReading reading;
};

// Takes the drives of the configuration at path into drives, every line whole; a relative folder
// in it is taken from the current folder, as DOSBox takes it from the one it was started in, and
// "~" is home. Only a regular file of at most kMaxDosboxFileSize is opened: a FIFO or a device
// could keep the run waiting for ever. A MOUNT folder must be a folder of files. Each note is
// told; false for a file that cannot be read whole or a line DOSBox refuses to start with.
bool read_dosbox_file(const char* path, std::string_view home, commit::FileSystem& files,
                      DosboxFile& file, DriveTable& drives, DosboxMessages& messages);

}  // namespace korven::dos
