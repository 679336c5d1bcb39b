#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/bulletin_file.h"

namespace korven::platform {

namespace {

constexpr int kMaxLinkHops = 40;
static_assert(kPathRoom >= PATH_MAX);

// Copies text into out; false when it does not fit with its terminator.
bool copy_text(std::string_view text, std::span<char> out) {
  if (text.size() + 1 > out.size()) return false;
  std::memcpy(out.data(), text.data(), text.size());
  out[text.size()] = '\0';
  return true;
}

// Joins folder and name as folder/name (no doubled slash after "/").
bool join_path(std::string_view folder, std::string_view name, std::span<char> out) {
  if (folder.size() + name.size() + 2 > out.size()) return false;
  std::size_t at = folder.size();
  std::memcpy(out.data(), folder.data(), at);
  if (at == 0 || out[at - 1] != '/') out[at++] = '/';
  std::memcpy(out.data() + at, name.data(), name.size());
  out[at + name.size()] = '\0';
  return true;
}

// Splits path into its folder ("." for none) and its last component.
void split_path(std::string_view path, std::string_view& folder, std::string_view& name) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

// The absolute path of the file that writing to path replaces: symbolic links in the last
// component are followed (also when they dangle), the folder must exist.
bool resolve_target(const char* path, std::span<char> out) {
  std::array<char, kPathRoom> current{};
  if (!copy_text(path, current)) return false;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    std::string_view folder;
    std::string_view name;
    split_path(current.data(), folder, name);
    if (name.empty() || name == "." || name == "..") return false;
    std::array<char, kPathRoom> folder_text{};
    std::array<char, kPathRoom> real_folder{};
    if (!copy_text(folder, folder_text)) return false;
    if (realpath(folder_text.data(), real_folder.data()) == nullptr) return false;
    std::array<char, kPathRoom> joined{};
    if (!join_path(real_folder.data(), name, joined)) return false;
    struct stat status {};
    if (lstat(joined.data(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      return copy_text(joined.data(), out);
    }
    std::array<char, kPathRoom> link{};
    ssize_t length = readlink(joined.data(), link.data(), link.size() - 1);
    if (length <= 0) return false;
    link[static_cast<std::size_t>(length)] = '\0';
    if (link[0] == '/') {
      if (!copy_text(link.data(), current)) return false;
    } else if (!join_path(real_folder.data(), link.data(), current)) {
      return false;
    }
  }
  return false;
}

bool same_target(const BulletinFile& file, const BulletinFile& other) {
  if (other.kind != BulletinKind::kFile) return false;
  if (same_file(file.target, other.target)) return true;
  return std::strcmp(file.target_path.data(), other.target_path.data()) == 0;
}

bool open_device(BulletinFile& file, const char* path) {
  file.fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0) return false;
  file.kind = BulletinKind::kDevice;
  return true;
}

mode_t current_umask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

bool refuse(BulletinRefusal reason, BulletinRefusal& refusal) {
  refusal = reason;
  return false;
}

}  // namespace

bool create_bulletin_file(BulletinFile& file, const char* path, std::span<const FileIdentity> held,
                          std::span<const BulletinFile* const> earlier, BulletinRefusal& refusal) {
  using enum BulletinRefusal;
  file = BulletinFile{};
  struct stat status {};
  bool exists = stat(path, &status) == 0;
  if (exists && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))) {
    return open_device(file, path) || refuse(kCannotCreate, refusal);
  }
  if (exists && !S_ISREG(status.st_mode)) return refuse(kCannotCreate, refusal);
  if (!resolve_target(path, file.target_path)) return refuse(kCannotCreate, refusal);
  if (exists) {
    file.target = FileIdentity{true, static_cast<std::uint64_t>(status.st_dev),
                               static_cast<std::uint64_t>(status.st_ino)};
    // Root may write anything; a file with no write bit at all stays refused as read-only.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return refuse(kReadOnly, refusal);
    if (access(file.target_path.data(), W_OK) != 0) return refuse(kReadOnly, refusal);
    if (is_among(file.target, held)) return refuse(kHeld, refusal);
  }
  for (const BulletinFile* other : earlier) {
    if (other != nullptr && same_target(file, *other)) return refuse(kHeld, refusal);
  }

  std::string_view folder;
  std::string_view name;
  split_path(file.target_path.data(), folder, name);
  std::array<char, kPathRoom> hidden{};
  constexpr std::string_view kSuffix = ".korven-XXXXXX";
  if (name.size() + kSuffix.size() + 2 > hidden.size()) return refuse(kCannotCreate, refusal);
  hidden[0] = '.';
  std::memcpy(hidden.data() + 1, name.data(), name.size());
  std::memcpy(hidden.data() + 1 + name.size(), kSuffix.data(), kSuffix.size());
  if (!join_path(folder, hidden.data(), file.temporary_path)) {
    return refuse(kCannotCreate, refusal);
  }
  file.fd = mkostemp(file.temporary_path.data(), O_CLOEXEC);
  if (file.fd < 0) return refuse(kCannotCreate, refusal);
  file.kind = BulletinKind::kFile;
  // The replacement looks like the file it replaces; a new one like any file the sysop makes.
  if (exists) {
    if (fchown(file.fd, status.st_uid, status.st_gid) != 0) {
      // Only root may give a file away; anyone else keeps their own ownership.
    }
    fchmod(file.fd, status.st_mode & 07777);
  } else {
    fchmod(file.fd, 0666 & ~current_umask());
  }
  return true;
}

bool finish_bulletin_file(BulletinFile& file) {
  if (file.fd < 0) return true;
  bool written = true;
  if (file.kind == BulletinKind::kFile && fsync(file.fd) != 0) written = false;
  if (close(file.fd) != 0 && errno != EINTR) written = false;
  file.fd = -1;
  return written;
}

bool commit_bulletin_file(BulletinFile& file) {
  if (file.kind != BulletinKind::kFile) return true;
  if (rename(file.temporary_path.data(), file.target_path.data()) != 0) {
    unlink(file.temporary_path.data());
    file.kind = BulletinKind::kNone;
    return false;
  }
  file.kind = BulletinKind::kNone;
  return true;
}

void discard_bulletin_file(BulletinFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  if (file.kind == BulletinKind::kFile) unlink(file.temporary_path.data());
  file.kind = BulletinKind::kNone;
}

void remove_temporary_in_signal_handler(const BulletinFile& file) {
  if (file.kind == BulletinKind::kFile) unlink(file.temporary_path.data());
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
