// Positioned reads go through a handle of their own, opened anew on the same file: ReadFile at an
// offset on the stream's handle would move the position the stream reads on from, and threads
// reading at once would move it under each other.
#include <io.h>
#include <windows.h>


#include "platform/read_at.h"
#include "platform/os/windows_handle.h"

namespace korven::platform {

namespace {

HANDLE stream_handle_of(const InputStream& in) {
  return in.open ? handle_of(in.fd) : INVALID_HANDLE_VALUE;
}

constexpr DWORD kLargestCall = 1u << 30;

}  // namespace

std::optional<std::uint64_t> regular_file_size(const InputStream& in) {
  const HANDLE handle = stream_handle_of(in);
  if (handle == INVALID_HANDLE_VALUE || in.exhausted || GetFileType(handle) != FILE_TYPE_DISK) {
    return std::nullopt;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size) || size.QuadPart < 0) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<std::uint64_t> input_offset(const InputStream& in) {
  const HANDLE handle = stream_handle_of(in);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT) || position.QuadPart < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(position.QuadPart) - (in.end - in.start);
}

bool input_seek(InputStream& in, std::uint64_t offset) {
  const HANDLE handle = stream_handle_of(in);
  if (handle == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) return false;
  in.start = 0;
  in.end = 0;
  return true;
}

std::optional<std::size_t> read_at(const InputStream& in, std::uint64_t offset,
                                   std::span<char> bytes) {
  const HANDLE stream_handle = stream_handle_of(in);
  if (stream_handle == INVALID_HANDLE_VALUE) return std::nullopt;
  // Shared as the stream's own handle is: the board may be writing the log meanwhile. The
  // handle is this call's alone, so each read may move its position.
  const HANDLE handle = ReOpenFile(stream_handle, GENERIC_READ, kShareAll, 0);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::size_t done = 0;
  bool failed = false;
  while (done < bytes.size()) {
    const std::uint64_t at = offset + done;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    const std::size_t left = bytes.size() - done;
    const DWORD wanted = static_cast<DWORD>(left < kLargestCall ? left : kLargestCall);
    DWORD got = 0;
    if (!ReadFile(handle, bytes.data() + done, wanted, &got, &position)) {
      failed = GetLastError() != ERROR_HANDLE_EOF;
      break;
    }
    if (got == 0) break;
    done += got;
  }
  CloseHandle(handle);
  if (failed) return std::nullopt;
  return done;
}

}  // namespace korven::platform
