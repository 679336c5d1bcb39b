// The machine's read limit for a log: as many threads as the process may run on (its CPU
// affinity, as korven counts its cores) each pread() an equal share of the file in 128 KiB pieces (as wc reads)
// and count its line ends. Nothing is parsed, so no scan of that file can be faster.
//
//   read_limit FILE      prints the line count, the threads and the seconds
#include <fcntl.h>
#include <sched.h>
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

constexpr std::size_t kPiece = 128 << 10;

using Bytes = unsigned char __attribute__((vector_size(16)));

// Line ends in bytes [0, size): 16 at a time, summed in byte lanes that cannot overflow.
std::uint64_t line_ends(const char* bytes, std::size_t size) {
  std::uint64_t count = 0;
  std::size_t at = 0;
  while (size - at >= 16) {
    Bytes sums{};
    for (int round = 0; round < 255 && size - at >= 16; ++round, at += 16) {
      Bytes block;
      std::memcpy(&block, bytes + at, sizeof block);
      sums -= (Bytes)(block == '\n');
    }
    for (int lane = 0; lane < 16; ++lane) count += sums[lane];
  }
  for (; at < size; ++at) count += bytes[at] == '\n';
  return count;
}

std::uint64_t count_lines(int fd, std::uint64_t from, std::uint64_t to) {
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
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_limit FILE\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  unsigned threads = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0) threads = static_cast<unsigned>(CPU_COUNT(&set));
  threads = std::max(1u, threads);
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const auto begin = std::chrono::steady_clock::now();
  std::vector<std::uint64_t> lines(threads);
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) {
    workers.emplace_back([&, i] { lines[i] = count_lines(fd, size * i / threads, size * (i + 1) / threads); });
  }
  std::uint64_t total = 0;
  for (unsigned i = 0; i < threads; ++i) {
    workers[i].join();
    total += lines[i];
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::printf("%llu lines, %u threads, %.3f s\n", static_cast<unsigned long long>(total), threads,
              seconds);
  close(fd);
  return 0;
}
