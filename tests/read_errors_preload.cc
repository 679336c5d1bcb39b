// A disk with a bad spot, for read_errors_posix_test.cc: preloaded into korven (LD_PRELOAD), it
// makes every read of the file KORVEN_BAD_FILE that would reach byte KORVEN_BAD_OFFSET fail
// with EIO, as a failing sector does. A read() from before the spot first gives the bytes up to
// it; a positioned read over it fails whole. Other files, and the bytes before the spot, read
// as they are.
// pread and pread64 are each defined under its own name, whatever the build's offsets.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

using Read = ssize_t (*)(int, void*, size_t);
using PositionedRead = ssize_t (*)(int, void*, size_t, off64_t);

// Whether fd is open on the bad file, and where its bad spot is.
bool on_bad_file(int fd, std::uint64_t& bad_offset) {
  const char* path = std::getenv("KORVEN_BAD_FILE");
  const char* offset = std::getenv("KORVEN_BAD_OFFSET");
  if (path == nullptr || offset == nullptr) return false;
  struct stat bad {};
  struct stat open_file {};
  if (stat(path, &bad) != 0 || fstat(fd, &open_file) != 0) return false;
  bad_offset = std::strtoull(offset, nullptr, 10);
  return bad.st_dev == open_file.st_dev && bad.st_ino == open_file.st_ino;
}

ssize_t fail() {
  errno = EIO;
  return -1;
}

ssize_t positioned_read(const char* name, int fd, void* bytes, size_t count, off64_t offset) {
  const auto real = reinterpret_cast<PositionedRead>(dlsym(RTLD_NEXT, name));
  std::uint64_t bad = 0;
  if (count > 0 && on_bad_file(fd, bad) && static_cast<std::uint64_t>(offset) <= bad &&
      bad < static_cast<std::uint64_t>(offset) + count) {
    return fail();
  }
  return real(fd, bytes, count, offset);
}

}  // namespace

extern "C" ssize_t read(int fd, void* bytes, size_t count) {
  const auto real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  std::uint64_t bad = 0;
  if (count > 0 && on_bad_file(fd, bad)) {
    const off64_t at = lseek64(fd, 0, SEEK_CUR);
    if (at >= 0 && static_cast<std::uint64_t>(at) <= bad &&
        bad < static_cast<std::uint64_t>(at) + count) {
      if (static_cast<std::uint64_t>(at) == bad) return fail();
      count = static_cast<size_t>(bad - static_cast<std::uint64_t>(at));
    }
  }
  return real(fd, bytes, count);
}

extern "C" ssize_t pread(int fd, void* bytes, size_t count, off_t offset) {
  return positioned_read("pread", fd, bytes, count, offset);
}

extern "C" ssize_t pread64(int fd, void* bytes, size_t count, off64_t offset) {
  return positioned_read("pread64", fd, bytes, count, offset);
}
