// A line's parts are turned into UTF-16 each from its own code page, then written to a console
// as such or to anything else in UTF-8.
#include <windows.h>

#include <algorithm>
#include <array>

#include "platform/console.h"
#include "platform/file_descriptor.h"
#include "platform/message_line.h"
#include "platform/os/windows_handle.h"
#include "platform/os/windows_path.h"

namespace korven::platform {

bool write_message_line(int fd, std::span<const std::string_view> parts) {
  // Each byte gives at most one UTF-16 unit, so a part cut to the room left fits in it.
  std::array<wchar_t, kMessageLineRoom + 2> line{};
  std::size_t length = 0;
  for (std::string_view part : parts) {
    const std::size_t kept = std::min(part.size(), kMessageLineRoom - length);
    if (kept == 0) continue;
    std::array<char, kMessageLineRoom> shown{};
    const std::string_view bytes = sanitize_for_console(part.substr(0, kept), shown);
    const int made = MultiByteToWideChar(path_code_page(part.data()), 0, bytes.data(),
                                         static_cast<int>(bytes.size()), line.data() + length,
                                         static_cast<int>(kMessageLineRoom - length));
    if (made > 0) length += static_cast<std::size_t>(made);
  }
  line[length++] = L'\r';
  line[length++] = L'\n';
  const HANDLE handle = handle_of(fd);
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    DWORD written = 0;
    return WriteConsoleW(handle, line.data(), static_cast<DWORD>(length), &written, nullptr) &&
           written == length;
  }
  std::array<char, 3 * (kMessageLineRoom + 2)> utf8{};
  const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(length),
                                       utf8.data(), static_cast<int>(utf8.size()), nullptr,
                                       nullptr);
  return size > 0 && write_to_descriptor(fd, {utf8.data(), static_cast<std::size_t>(size)});
}

}  // namespace korven::platform
