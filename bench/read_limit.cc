// The machine's read limit for a log: as many threads as the process may run on (its CPU
// affinity, as korven counts its cores) each read an equal share of the file and count its line
// ends. Nothing is parsed, so no scan of that file can be faster. Pinned to one core it is the
// bare limit of one thread.
//
//   read_limit FILE          pread() in pieces of 1 MiB, into one buffer a thread
//   read_limit --mmap FILE   the file mapped, each thread counting its share where it stands
//
// Prints the line count, the threads and the seconds. The line ends are counted 32 bytes at a
// time (the bench builds this tool for the machine it runs on, so with its widest compares).
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kPiece = 1 << 20;

using Bytes = unsigned char __attribute__((vector_size(32)));

// Line ends in bytes [0, size): 32 at a time, summed in byte lanes that cannot overflow.
std::uint64_t line_ends(const char* bytes, std::size_t size) {
  std::uint64_t count = 0;
  std::size_t at = 0;
  while (size - at >= sizeof(Bytes)) {
    Bytes sums{};
    for (int round = 0; round < 255 && size - at >= sizeof(Bytes); ++round, at += sizeof(Bytes)) {
      Bytes block;
      std::memcpy(&block, bytes + at, sizeof block);
      sums -= (Bytes)(block == '\n');
    }
    for (std::size_t lane = 0; lane < sizeof(Bytes); ++lane) count += sums[lane];
  }
  for (; at < size; ++at) count += bytes[at] == '\n';
  return count;
}

std::uint64_t count_read(int fd, std::uint64_t from, std::uint64_t to) {
  std::vector<char> piece(kPiece);
  std::uint64_t lines = 0;
  for (std::uint64_t at = from; at < to;) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, to - at));
    const ssize_t got = pread(fd, piece.data(), wanted, static_cast<off_t>(at));
    if (got <= 0) break;
    lines += line_ends(piece.data(), static_cast<std::size_t>(got));
    at += static_cast<std::uint64_t>(got);
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  const bool mapped = argc == 3 && std::strcmp(argv[1], "--mmap") == 0;
  if (argc != 2 && !mapped) {
    std::fprintf(stderr, "usage: read_limit [--mmap] FILE\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  const int fd = open(path, O_RDONLY);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) {
    std::perror(path);
    return 1;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  unsigned threads = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0) threads = static_cast<unsigned>(CPU_COUNT(&set));
  threads = std::max(1u, threads);
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const auto begin = std::chrono::steady_clock::now();
  const char* map = nullptr;
  if (mapped && size > 0) {
    void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) {
      std::perror("mmap");
      return 1;
    }
    map = static_cast<const char*>(at);
  }
  std::vector<std::uint64_t> lines(threads);
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) {
    workers.emplace_back([&, i] {
      const std::uint64_t from = size * i / threads;
      const std::uint64_t to = size * (i + 1) / threads;
      lines[i] = mapped ? line_ends(map + from, static_cast<std::size_t>(to - from))
                        : count_read(fd, from, to);
    });
  }
  std::uint64_t total = 0;
  for (unsigned i = 0; i < threads; ++i) {
    workers[i].join();
    total += lines[i];
  }
  if (map != nullptr) munmap(const_cast<char*>(map), size);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::printf("%llu lines, %u threads, %.3f s\n", static_cast<unsigned long long>(total), threads,
              seconds);
  close(fd);
  return 0;
}
