#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // O_TMPFILE, renameat2
#endif

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/bulletin_file.h"
#include "platform/os/file_identity_posix.h"

namespace korven::platform {

namespace {

constexpr int kMaxLinkHops = 40;
static_assert(kPathRoom >= PATH_MAX);

// Copies text into out; false when it does not fit with its terminator.
bool copy_text(std::string_view text, std::span<char> out) {
  if (text.size() + 1 > out.size()) return false;
  if (!text.empty()) std::memmove(out.data(), text.data(), text.size());
  out[text.size()] = '\0';
  return true;
}

// Joins folder and name as folder/name (no doubled slash after "/").
bool join_path(std::string_view folder, std::string_view name, std::span<char> out) {
  if (folder.size() + name.size() + 2 > out.size()) return false;
  std::size_t at = folder.size();
  if (at != 0) std::memmove(out.data(), folder.data(), at);
  if (at == 0 || out[at - 1] != '/') out[at++] = '/';
  if (!name.empty()) std::memmove(out.data() + at, name.data(), name.size());
  out[at + name.size()] = '\0';
  return true;
}

// Splits an absolute path into its folder and its last component.
void split_path(std::string_view path, std::string_view& folder, std::string_view& name) {
  std::size_t slash = path.rfind('/');
  folder = slash == 0 ? std::string_view("/") : path.substr(0, slash);
  name = path.substr(slash + 1);
}

bool all_digits(std::string_view text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "/proc/<this process>/fd", where the numbered entries are the process's open descriptors.
bool is_own_descriptor_folder(std::string_view folder) {
  std::array<char, 32> own{};
  int length = std::snprintf(own.data(), own.size(), "/proc/%d/fd", static_cast<int>(getpid()));
  return length > 0 && folder == std::string_view(own.data(), static_cast<std::size_t>(length));
}

// The kernel's rule for links in shared folders, applied here because the links are followed
// here: in a sticky world-writable folder only a link of this user or of the folder's owner.
bool may_follow(const char* folder, const struct stat& link) {
  struct stat status {};
  if (stat(folder, &status) != 0) return false;
  const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == geteuid() || link.st_uid == status.st_uid;
}

enum class Resolved { kPath, kDescriptor, kUnusable, kUnsafeLink };

// Where writing to path leads: the absolute path of the file, with every symbolic link on the
// way followed (a dangling last one too; the folder must exist), or the open descriptor of this
// process that the path names.
Resolved resolve_target(const char* path, std::span<char> out, int& descriptor) {
  std::string_view given = path;
  if (given.empty() || given.back() == '/') return Resolved::kUnusable;
  std::array<char, kPathRoom> done{};     // the resolved folder so far
  std::array<char, kPathRoom> pending{};  // what is still to walk
  std::array<char, kPathRoom> rest{};
  if (given[0] == '/') {
    copy_text("/", done);
  } else if (getcwd(done.data(), done.size()) == nullptr) {
    return Resolved::kUnusable;
  }
  if (!copy_text(given, pending)) return Resolved::kUnusable;
  std::size_t at = 0;
  int hops = 0;
  for (;;) {
    std::string_view walk(pending.data() + at);
    while (!walk.empty() && walk[0] == '/') walk.remove_prefix(1);
    if (walk.empty()) return Resolved::kUnusable;
    const std::size_t end = walk.find('/');
    const std::string_view part = walk.substr(0, end);
    std::string_view after = end == std::string_view::npos ? std::string_view() : walk.substr(end);
    while (!after.empty() && after[0] == '/') after.remove_prefix(1);
    const bool last = after.empty();
    at = static_cast<std::size_t>(part.data() - pending.data()) + part.size();
    const std::string_view folder = done.data();
    if (part == "." || part == "..") {
      if (last) return Resolved::kUnusable;
      if (part == "..") {
        std::size_t slash = folder.rfind('/');
        done[slash == 0 ? 1 : slash] = '\0';
      }
      continue;
    }
    if (last && all_digits(part) && is_own_descriptor_folder(folder)) {
      descriptor = std::atoi(std::string_view(part).data());
      return Resolved::kDescriptor;
    }
    std::array<char, kPathRoom> candidate{};
    if (!join_path(folder, part, candidate)) return Resolved::kUnusable;
    struct stat status {};
    if (lstat(candidate.data(), &status) != 0) {
      if (last && errno == ENOENT) return copy_text(candidate.data(), out)
                                             ? Resolved::kPath
                                             : Resolved::kUnusable;
      return Resolved::kUnusable;
    }
    if (S_ISLNK(status.st_mode)) {
      if (++hops > kMaxLinkHops) return Resolved::kUnusable;
      if (!may_follow(done.data(), status)) return Resolved::kUnsafeLink;
      std::array<char, kPathRoom> link{};
      ssize_t length = readlink(candidate.data(), link.data(), link.size() - 1);
      if (length <= 0) return Resolved::kUnusable;
      link[static_cast<std::size_t>(length)] = '\0';
      // The link's text takes the place of its component in what is still to walk.
      if (!copy_text(after, rest)) return Resolved::kUnusable;
      if (last) {
        if (!copy_text(link.data(), pending)) return Resolved::kUnusable;
      } else if (!join_path(link.data(), rest.data(), pending)) {
        return Resolved::kUnusable;
      }
      at = 0;
      if (link[0] == '/') copy_text("/", done);
      continue;
    }
    if (!copy_text(candidate.data(), done)) return Resolved::kUnusable;
    if (last) return copy_text(done.data(), out) ? Resolved::kPath : Resolved::kUnusable;
    if (!S_ISDIR(status.st_mode)) return Resolved::kUnusable;
  }
}

// Whether the bulletin's target is one of the guarded paths: the same file, or the same place
// for a file that is not there yet.
bool is_guarded(const BulletinFile& file, std::span<const char* const> paths) {
  for (const char* path : paths) {
    if (path == nullptr) continue;
    if (same_file(file.target, identity_of_path(path))) return true;
    std::array<char, kPathRoom> resolved{};
    int descriptor = -1;
    if (resolve_target(path, resolved, descriptor) == Resolved::kPath &&
        std::strcmp(resolved.data(), file.target_path.data()) == 0) {
      return true;
    }
  }
  return false;
}

bool same_target(const BulletinFile& file, const BulletinFile& other) {
  if (other.kind != BulletinKind::kFile && other.kind != BulletinKind::kInPlace) return false;
  if (same_file(file.target, other.target)) return true;
  return std::strcmp(file.target_path.data(), other.target_path.data()) == 0;
}

bool open_device(BulletinFile& file, const char* path) {
  file.fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0) return false;
  file.kind = BulletinKind::kDevice;
  return true;
}

// A descriptor the process already has is written through a copy of it, so that its offset
// and its append mode (a `>>` redirection) are the ones the writes go by.
bool open_descriptor(BulletinFile& file, int descriptor) {
  if (descriptor < 0) return false;
  file.fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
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

// The folder of the target, as a text of its own.
bool folder_of(const BulletinFile& file, std::span<char> out) {
  std::string_view folder;
  std::string_view name;
  split_path(file.target_path.data(), folder, name);
  return copy_text(folder, out);
}

// Whether this user may replace or remove the target's name: in a sticky folder only the
// owner of the file or of the folder may (or root), elsewhere anyone who may write the folder.
bool may_replace_target(const BulletinFile& file) {
  std::array<char, kPathRoom> folder{};
  struct stat folder_status {};
  struct stat target_status {};
  if (!folder_of(file, folder) || stat(folder.data(), &folder_status) != 0 ||
      lstat(file.target_path.data(), &target_status) != 0) {
    return false;
  }
  if ((folder_status.st_mode & S_ISVTX) == 0) return true;
  const uid_t user = geteuid();
  return user == 0 || user == folder_status.st_uid || user == target_status.st_uid;
}

// A name for a temporary beside the target that always fits the file-name limit: a dot, as
// much of the target's name as fits, ".korven-" and six random characters.
bool temporary_name(const BulletinFile& file, std::span<char> out) {
  std::string_view folder;
  std::string_view name;
  split_path(file.target_path.data(), folder, name);
  constexpr std::string_view kSuffix = ".korven-XXXXXX";
  constexpr std::size_t kNameLimit = NAME_MAX;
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

// Fills the last six characters of a temporary's name ("XXXXXX") anew.
void randomise_name(std::span<char> path) {
  static std::uint64_t state = 0;
  if (state == 0) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    state = static_cast<std::uint64_t>(now.tv_nsec) ^
            (static_cast<std::uint64_t>(getpid()) << 32) ^ 0x9E3779B97F4A7C15ULL;
  }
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

// Opens an anonymous temporary in the target's folder, else a named one.
bool open_temporary(BulletinFile& file) {
  std::array<char, kPathRoom> folder{};
  if (!folder_of(file, folder)) return false;
  file.fd = open(folder.data(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (file.fd >= 0) return true;
  if (!temporary_name(file, file.temporary_path)) return false;
  file.fd = mkostemp(file.temporary_path.data(), O_CLOEXEC);
  if (file.fd < 0) file.temporary_path[0] = '\0';
  return file.fd >= 0;
}

// The target itself, for a folder that takes no temporary: its old content is kept in memory so
// that a failed commit can put it back.
bool open_in_place(BulletinFile& file) {
  file.fd = open(file.target_path.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0) return false;
  std::size_t got = 0;
  for (;;) {
    ssize_t part = pread(file.fd, file.previous.data() + got, file.previous.size() - got,
                         static_cast<off_t>(got));
    if (part < 0 && errno == EINTR) continue;
    if (part <= 0) break;
    got += static_cast<std::size_t>(part);
    if (got == file.previous.size()) break;
  }
  struct stat status {};
  file.previous_size = got;
  file.previous_kept = fstat(file.fd, &status) == 0 && static_cast<std::size_t>(status.st_size) == got;
  file.kind = BulletinKind::kInPlace;
  return true;
}

// Writes bytes over the whole of fd and ends the file after them.
bool write_whole(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t part = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (part < 0 && errno == EINTR) continue;
    if (part <= 0) return false;
    done += static_cast<std::size_t>(part);
  }
  return ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
}

// Writes an in-place bulletin's old content back, where all of it was kept.
void restore_previous(BulletinFile& file) {
  if (file.previous_kept) {
    static_cast<void>(
        write_whole(file.fd, std::string_view(file.previous.data(), file.previous_size)));
  }
}

// Gives an anonymous temporary a name beside its target, so that it can be exchanged.
bool name_temporary(BulletinFile& file) {
  if (file.temporary_path[0] != '\0') return true;
  if (!temporary_name(file, file.temporary_path)) return false;
  std::array<char, 32> self{};
  std::snprintf(self.data(), self.size(), "/proc/self/fd/%d", file.fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    randomise_name(file.temporary_path);
    // Root may link the descriptor itself; anyone may link it through /proc.
    if (linkat(file.fd, "", AT_FDCWD, file.temporary_path.data(), AT_EMPTY_PATH) == 0) {
      return true;
    }
    if (errno == EEXIST) continue;
    if (linkat(AT_FDCWD, self.data(), AT_FDCWD, file.temporary_path.data(),
               AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != EEXIST) break;
  }
  file.temporary_path[0] = '\0';
  return false;
}

// How a bulletin was put in place, so that a later failure can undo it.
enum class Placed : unsigned char {
  kNothing,      // not placed (yet)
  kCreated,      // a new file at the target, which did not exist before
  kExchanged,    // exchanged with the old file, which is now under the temporary's name
  kLinkedAside,  // renamed over the old file, which kept a second name at temporary_path
  kWrittenOver,  // written in place over the old content
};

// Puts the new file in place of the target; the old one, if any, goes to the temporary's name.
Placed place(BulletinFile& file) {
  if (file.kind == BulletinKind::kInPlace) {
    const std::string_view bytes =
        file.stream != nullptr ? memory_contents(*file.stream) : std::string_view();
    if (write_whole(file.fd, bytes)) return Placed::kWrittenOver;
    restore_previous(file);
    return Placed::kNothing;
  }
  if (!name_temporary(file)) return Placed::kNothing;
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  const bool existed = file.target.known;
  const unsigned mode = existed ? RENAME_EXCHANGE : RENAME_NOREPLACE;
  if (renameat2(AT_FDCWD, file.temporary_path.data(), AT_FDCWD, file.target_path.data(), mode) ==
      0) {
    if (!existed) file.temporary_path[0] = '\0';
    return existed ? Placed::kExchanged : Placed::kCreated;
  }
  if (errno != EINVAL || !existed) return Placed::kNothing;
  // A file system that cannot exchange: the old file keeps a second name, and the new one is
  // renamed over it. Where the rename would be refused, that second name could not be removed
  // either, so nothing is tried.
  if (!may_replace_target(file)) return Placed::kNothing;
  std::array<char, kPathRoom> kept{};
  if (!temporary_name(file, kept)) return Placed::kNothing;
  for (int attempt = 0;; ++attempt) {
    randomise_name(kept);
    if (link(file.target_path.data(), kept.data()) == 0) break;
    if (errno != EEXIST || attempt == 100) return Placed::kNothing;
  }
  if (rename(file.temporary_path.data(), file.target_path.data()) != 0) {
    unlink(kept.data());
    return Placed::kNothing;
  }
  copy_text(kept.data(), file.temporary_path);
  return Placed::kLinkedAside;
}

// Undoes place: the old file back at the target, or a new target removed.
void put_back(BulletinFile& file, Placed placed) {
  switch (placed) {
    case Placed::kNothing:
      break;
    case Placed::kCreated:
      unlink(file.target_path.data());
      break;
    case Placed::kExchanged:
      renameat2(AT_FDCWD, file.temporary_path.data(), AT_FDCWD, file.target_path.data(),
                RENAME_EXCHANGE);
      break;
    case Placed::kLinkedAside:
      rename(file.temporary_path.data(), file.target_path.data());
      file.temporary_path[0] = '\0';
      break;
    case Placed::kWrittenOver:
      restore_previous(file);
      break;
  }
}

}  // namespace

bool create_bulletin_file(BulletinFile& file, const char* path, const GuardedFiles& guarded,
                          std::span<const BulletinFile* const> earlier, BulletinRefusal& refusal) {
  using enum BulletinRefusal;
  reset_bulletin_file(file);
  int descriptor = -1;
  switch (resolve_target(path, file.target_path, descriptor)) {
    case Resolved::kDescriptor:
      return open_descriptor(file, descriptor) || refuse(kCannotCreate, refusal);
    case Resolved::kUnusable:
      return refuse(kCannotCreate, refusal);
    case Resolved::kUnsafeLink:
      return refuse(kUnsafeLink, refusal);
    case Resolved::kPath:
      break;
  }
  struct stat status {};
  const bool exists = stat(file.target_path.data(), &status) == 0;
  if (exists && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))) {
    return open_device(file, file.target_path.data()) || refuse(kCannotCreate, refusal);
  }
  if (exists && !S_ISREG(status.st_mode)) return refuse(kCannotCreate, refusal);
  if (exists) {
    file.target = identity_of_stat(status);
    // Root may write anything; a file with no write bit at all stays refused as read-only.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return refuse(kReadOnly, refusal);
    if (access(file.target_path.data(), W_OK) != 0) return refuse(kReadOnly, refusal);
    if (is_among(file.target, guarded.held)) return refuse(kHeld, refusal);
  }
  if (is_guarded(file, guarded.paths)) return refuse(kHeld, refusal);
  for (const BulletinFile* other : earlier) {
    if (other != nullptr && same_target(file, *other)) return refuse(kHeld, refusal);
  }

  if (!open_temporary(file)) {
    const bool no_room = errno == EACCES || errno == EPERM || errno == EROFS;
    if (!exists || !no_room || !open_in_place(file)) {
      reset_bulletin_file(file);
      return refuse(kCannotCreate, refusal);
    }
    return true;
  }
  file.kind = BulletinKind::kFile;
  // The replacement looks like the file it replaces; a new one like any file the sysop makes.
  if (exists) {
    // Only root may give a file away; anyone else may still keep its group when a member.
    if (fchown(file.fd, status.st_uid, status.st_gid) != 0 &&
        fchown(file.fd, static_cast<uid_t>(-1), status.st_gid) != 0) {
      // The group the file system gave the temporary stays.
    }
    fchmod(file.fd, status.st_mode & 07777);
  } else {
    fchmod(file.fd, 0666 & ~current_umask());
  }
  return true;
}

bool finish_bulletin_file(BulletinFile& file) {
  if (file.fd < 0) return true;
  switch (file.kind) {
    case BulletinKind::kFile:
      // An anonymous temporary stays open: its descriptor is all there is to name it by.
      if (fsync(file.fd) != 0) return false;
      if (file.temporary_path[0] == '\0') return true;
      break;
    case BulletinKind::kInPlace:
      return file.stream == nullptr || !file.stream->failed;
    case BulletinKind::kDevice:
    case BulletinKind::kNone:
      break;
  }
  bool written = close(file.fd) == 0 || errno == EINTR;
  file.fd = -1;
  return written;
}

bool commit_bulletin_files(std::span<BulletinFile* const> files, std::size_t& first_failed) {
  // A signal now would find some bulletins exchanged and others not: it waits until the end.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  // In-place bulletins last: they are the ones whose failure may not be undone whole.
  std::array<std::size_t, 8> order{};
  std::size_t count = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t index = 0; index < files.size() && count < order.size(); ++index) {
      const bool in_place = files[index]->kind == BulletinKind::kInPlace;
      if (in_place == (pass == 1)) order[count++] = index;
    }
  }
  std::array<Placed, 8> placed{};
  bool committed = true;
  for (std::size_t done = 0; done < count; ++done) {
    BulletinFile& file = *files[order[done]];
    if (file.kind != BulletinKind::kFile && file.kind != BulletinKind::kInPlace) continue;
    placed[done] = place(file);
    if (placed[done] == Placed::kNothing) {
      committed = false;
      first_failed = order[done];
      break;
    }
  }
  for (std::size_t index = 0; index < count; ++index) {
    BulletinFile& file = *files[order[index]];
    if (!committed) put_back(file, placed[index]);
    // The old file now under the temporary's name goes; so does an unplaced temporary.
    discard_bulletin_file(file);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return committed;
}

void discard_bulletin_file(BulletinFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  if (file.kind == BulletinKind::kFile && file.temporary_path[0] != '\0') {
    unlink(file.temporary_path.data());
  }
  file.temporary_path[0] = '\0';
  file.kind = BulletinKind::kNone;
}

void remove_temporary_in_signal_handler(const BulletinFile& file) {
  if (file.kind == BulletinKind::kFile && file.temporary_path[0] != '\0') {
    unlink(file.temporary_path.data());
  }
}

}  // namespace korven::platform
