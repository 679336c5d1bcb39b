// Descriptors are the C runtime's, but every byte goes through ReadFile and WriteFile on the
// system handle beneath: the runtime's text mode (CR LF for LF, Ctrl-Z as the end) never
// touches the data, whatever mode standard output or a file was opened in.
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/file_descriptor.h"
#include "platform/os/windows_error.h"
#include "platform/os/windows_handle.h"

namespace korven::platform {

HANDLE handle_of(int fd) {
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

namespace {

constexpr std::size_t kLargestCall = 1u << 30;  // a DWORD count, with room to spare

}  // namespace

bool write_to_descriptor(int fd, std::string_view bytes) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const char* rest = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const DWORD piece = static_cast<DWORD>(size < kLargestCall ? size : kLargestCall);
    DWORD written = 0;
    if (!WriteFile(handle, rest, piece, &written, nullptr) || written == 0) return false;
    rest += written;
    size -= written;
  }
  return true;
}

std::optional<std::size_t> read_from_descriptor(int fd, std::span<char> buffer,
                                                SystemReason* reason) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    if (reason != nullptr) *reason = {EBADF};
    return std::nullopt;
  }
  if (buffer.empty()) return 0;
  const DWORD wanted =
      static_cast<DWORD>(buffer.size() < kLargestCall ? buffer.size() : kLargestCall);
  DWORD got = 0;
  if (ReadFile(handle, buffer.data(), wanted, &got, nullptr)) return got;
  // A pipe whose writer has gone is at its end, as a file is.
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  if (reason != nullptr) *reason = windows_reason();
  return std::nullopt;
}

bool close_descriptor(int fd) { return _close(fd) == 0; }

// Windows has no call that starts a file's write-back without waiting for it.
void start_writing_back(int) {}

}  // namespace korven::platform
