/*
 * Picks hidden names in the folder of a bulletin's target and puts files at them. temporary_name
 * writes a pattern, whose last six characters mkostemp or randomise_name fills. open_temporary
 * first tries for a file without a name, for which temporary_path has to stay empty;
 * name_temporary names it later and reads a non-empty temporary_path as named already. The two
 * moves first try a call that refuses to replace, then fall back to a plain rename.
 */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // mkostemp
#endif

#include "platform/os/bulletin_names_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/os/bulletin_target_posix.h"
#include "platform/os/file_identity_posix.h"
#include "platform/os/posix_extras.h"

namespace korven::platform {

namespace {

// The folder of the target, as a text of its own.
bool folder_of(const BulletinFile& file, std::span<char> out) {
  std::string_view folder;
  std::string_view name;
  split_path(file.target_path.data(), folder, name);
  return copy_text(folder, out);
}

}  // namespace

bool may_replace_target(const BulletinFile& file) {
  std::array<char, kPathRoom> folder{};
  struct stat folder_status {};
  struct stat target_status {};
  // The target is looked at without following a link, since the sticky rule goes by the owner of
  // the entry itself. A missing target gives false too.
  if (!folder_of(file, folder) || stat(folder.data(), &folder_status) != 0 ||
      lstat(file.target_path.data(), &target_status) != 0) {
    return false;
  }
  if ((folder_status.st_mode & S_ISVTX) == 0) return true;
  const uid_t user = geteuid();
  return user == 0 || user == folder_status.st_uid || user == target_status.st_uid;
}

bool temporary_name(const BulletinFile& file, std::span<char> out) {
  std::string_view folder;
  std::string_view name;
  split_path(file.target_path.data(), folder, name);
  constexpr std::string_view kSuffix = ".korven-XXXXXX";
  constexpr std::size_t kNameLimit = NAME_MAX;
  // Counted in bytes: with a NAME_MAX of 255 and the suffix's 14, at most 240 of the name are
  // kept, and 1 + 240 + 14 is exactly 255.
  const std::size_t kept = name.size() < kNameLimit - 1 - kSuffix.size()
                               ? name.size()
                               : kNameLimit - 1 - kSuffix.size();
  std::array<char, NAME_MAX + 1> hidden{};
  hidden[0] = '.';
  std::memcpy(hidden.data() + 1, name.data(), kept);
  std::memcpy(hidden.data() + 1 + kept, kSuffix.data(), kSuffix.size());
  hidden[1 + kept + kSuffix.size()] = '\0';
  return join_path(folder, hidden.data(), out);
}

void randomise_name(std::span<char> path) {
  static std::uint64_t state = 0;
  // Seeded once, with the process id in the upper half so that two runs started together begin
  // from different states. The shifts below never turn a non-zero state into zero.
  if (state == 0) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    state = static_cast<std::uint64_t>(now.tv_nsec) ^
            (static_cast<std::uint64_t>(getpid()) << 32) ^ 0x9E3779B97F4A7C15ULL;
  }
  // is_tag in commit_journal_posix.cc accepts just these characters; a name with others would not
  // be found there.
  constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::size_t end = std::strlen(path.data());
  for (std::size_t i = end - 6; i < end; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    path[i] = kLetters[state % kLetters.size()];
  }
}

bool open_temporary(BulletinFile& file) {
  std::array<char, kPathRoom> folder{};
  if (!folder_of(file, folder)) return false;
  file.fd = posix_extras::open_anonymous_file(folder.data());
  if (file.fd >= 0) return true;
  if (!temporary_name(file, file.temporary_path)) return false;
  file.fd = mkostemp(file.temporary_path.data(), O_CLOEXEC);
  // Left in place, the unused pattern would look to name_temporary like the name of a real file.
  if (file.fd < 0) file.temporary_path[0] = '\0';
  return file.fd >= 0;
}

bool name_temporary(BulletinFile& file) {
  if (file.temporary_path[0] != '\0') return true;
  if (!temporary_name(file, file.temporary_path)) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    randomise_name(file.temporary_path);
    if (posix_extras::name_anonymous_file(file.fd, file.temporary_path.data())) return true;
    // Only a taken name is worth another draw.
    if (errno != EEXIST) break;
  }
  file.temporary_path[0] = '\0';
  return false;
}

FileIdentity identity_of_temporary(const BulletinFile& file) {
  struct stat status {};
  // The descriptor reaches the file even while it has no name. With neither, lstat fails on the
  // empty path and the identity stays unknown.
  const bool known = file.fd >= 0 ? fstat(file.fd, &status) == 0
                                  : lstat(file.temporary_path.data(), &status) == 0;
  return known ? identity_of_stat(status) : FileIdentity{};
}

FileIdentity identity_of_name(const char* path) {
  struct stat status {};
  return lstat(path, &status) == 0 ? identity_of_stat(status) : FileIdentity{};
}

bool move_aside(const BulletinFile& file, const char* from, std::span<char> aside) {
  if (!temporary_name(file, aside)) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    randomise_name(aside);
    if (posix_extras::rename_without_replacing(from, aside.data()) == 0) return true;
    if (errno == EEXIST) continue;
    if (errno != EINVAL) return false;
    // A file system without RENAME_NOREPLACE: a random name of this program's that is not
    // there a moment before.
    struct stat status {};
    if (lstat(aside.data(), &status) == 0) continue;
    // errno is lstat's here: ENOENT alone shows the name free, and rename would replace a file
    // that had it.
    return errno == ENOENT && rename(from, aside.data()) == 0;
  }
  return false;
}

bool move_without_replacing(const char* from, const char* to) {
  // link checks and makes the name in one step. Its EEXIST must end the attempt, as the rename
  // below would replace the file at to.
  if (link(from, to) == 0) {
    unlink(from);  // were it left, the file would only have one name more
    return true;
  }
  if (errno == EEXIST) return false;
  return rename(from, to) == 0;
}

}  // namespace korven::platform
