// The commit's steps on a POSIX disk. The temporaries and the names that files go aside to are
// bulletin_names_posix.h's; the calls beyond POSIX (anonymous files, exchanging two names) are
// posix_extras.h's.

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/bulletin_file.h"
#include "platform/os/bulletin_names_posix.h"
#include "platform/os/bulletin_target_posix.h"
#include "platform/os/file_identity_posix.h"
#include "platform/os/posix_extras.h"

namespace korven::platform {

namespace {

// A device or a named pipe is opened without waiting: a pipe that no program reads would keep
// the open waiting for one for ever. Then it is written as any file, waiting while it is full.
PathLeadsTo open_device(BulletinFile& file, const char* path, bool pipe) {
  file.fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (file.fd < 0) return pipe && errno == ENXIO ? PathLeadsTo::kNoReader : PathLeadsTo::kUnusable;
  const int flags = fcntl(file.fd, F_GETFL);
  if (flags < 0 || fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(file.fd);
    file.fd = -1;
    return PathLeadsTo::kUnusable;
  }
  file.kind = BulletinKind::kDevice;
  return PathLeadsTo::kDevice;
}

// A descriptor the process already has is written through a copy of it, so that its offset
// and its append mode (a `>>` redirection) are the ones the writes go by. Only a descriptor it
// was given (a redirection, standard output) may be: every file korven opens itself is opened
// close-on-exec, so that one marked so is a file of this run (the callers log, a bulletin's
// temporary or the target it holds), which a bulletin must never be written into.
PathLeadsTo open_descriptor(BulletinFile& file, int descriptor) {
  const int flags = descriptor < 0 ? -1 : fcntl(descriptor, F_GETFD);
  if (flags < 0) return PathLeadsTo::kUnusable;
  if ((flags & FD_CLOEXEC) != 0) return PathLeadsTo::kOwnFile;
  file.fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  if (file.fd < 0) return PathLeadsTo::kUnusable;
  file.kind = BulletinKind::kDevice;
  return PathLeadsTo::kDevice;
}

// A change of owner this user may not make (EINVAL: an owner the user namespace cannot map).
bool not_permitted(int error) { return error == EPERM || error == EINVAL; }

mode_t current_umask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

StepOutcome outcome_of(bool done) { return done ? StepOutcome::kDone : StepOutcome::kFailed; }

// The existing target held open until the commit: were it replaced by another run and removed
// meanwhile, its inode number could go to a new file at a later bulletin's name, which would
// then be refused as this one's twin. What is held is what the target is from now on.
void hold_target(BulletinFile& file) {
  if (!file.target.known) return;
  file.target_fd = posix_extras::hold_file(file.target_path.data());
  struct stat status {};
  if (file.target_fd >= 0 && fstat(file.target_fd, &status) == 0 && S_ISREG(status.st_mode)) {
    file.target = identity_of_stat(status);
  }
}

void let_go(BulletinFile& file) {
  if (file.target_fd >= 0) close(file.target_fd);
  file.target_fd = -1;
}

// What a step found at the target: the file placed, moved aside and taken away; else it is put
// back at the target.
StepOutcome undo_aside(const BulletinFile& file, const char* aside) {
  const FileIdentity found = identity_of_name(aside);
  if (found.known && same_file(found, file.placed)) return StepOutcome::kDone;
  // Another run's file, which another one still may have replaced meanwhile: then it stays
  // aside, a waste file, rather than be lost.
  static_cast<void>(move_without_replacing(aside, file.target_path.data()));
  return found.known ? StepOutcome::kNotOurs : StepOutcome::kFailed;
}

// The signal mask from before a commit held the interrupts, for their release.
sigset_t mask_before_commit{};

}  // namespace

// Where path leads, links followed by resolve_target; a device or a descriptor is opened.
PathLeadsTo DiskBulletinSteps::resolve(BulletinFile& file, const char* path) {
  int descriptor = -1;
  switch (resolve_target(path, file.target_path, descriptor)) {
    case Resolved::kDescriptor:
      return open_descriptor(file, descriptor);
    case Resolved::kNoFile:
    case Resolved::kUnusable:
      return PathLeadsTo::kUnusable;
    case Resolved::kUnsafeLink:
      return PathLeadsTo::kUnsafeLink;
    case Resolved::kPath:
      break;
  }
  struct stat status {};
  if (stat(file.target_path.data(), &status) != 0) return PathLeadsTo::kNewFile;
  if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) {
    return open_device(file, file.target_path.data(), S_ISFIFO(status.st_mode));
  }
  if (!S_ISREG(status.st_mode)) return PathLeadsTo::kUnusable;
  file.target = identity_of_stat(status);
  file.mode = status.st_mode & 07777;
  file.owner = status.st_uid;
  file.group = status.st_gid;
  // Root may write anything; a file with no write bit at all stays refused as read-only.
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return PathLeadsTo::kReadOnly;
  return access(file.target_path.data(), W_OK) == 0 ? PathLeadsTo::kFile : PathLeadsTo::kReadOnly;
}

// An existing file is told by its identity; for a path that leads to nothing yet, the place it
// would be made at is compared. A path that could not be looked at (no permission on the way,
// a disk error, a link not followed here) may lead anywhere.
Sameness DiskBulletinSteps::leads_to_target(const BulletinFile& file, const char* path) {
  struct stat status {};
  if (stat(path, &status) == 0) {
    return same_file(file.target, identity_of_stat(status)) ? Sameness::kSame
                                                            : Sameness::kDifferent;
  }
  // Nothing can be reached through it, nor made there.
  if (errno == ELOOP || errno == ENAMETOOLONG) return Sameness::kDifferent;
  if (errno != ENOENT && errno != ENOTDIR) return Sameness::kUnknown;
  std::array<char, kPathRoom> resolved{};
  int descriptor = -1;
  switch (resolve_target(path, resolved, descriptor)) {
    case Resolved::kPath:
      return std::strcmp(resolved.data(), file.target_path.data()) == 0 ? Sameness::kSame
                                                                        : Sameness::kDifferent;
    case Resolved::kDescriptor:  // one the process does not have open
    case Resolved::kNoFile:
      return Sameness::kDifferent;
    case Resolved::kUnusable:
    case Resolved::kUnsafeLink:
      break;
  }
  return Sameness::kUnknown;
}

Sameness DiskBulletinSteps::same_place(const BulletinFile& file, const BulletinFile& other) {
  return std::strcmp(file.target_path.data(), other.target_path.data()) == 0
             ? Sameness::kSame
             : Sameness::kDifferent;
}

TemporaryMade DiskBulletinSteps::make_temporary(BulletinFile& file) {
  // A bulletin's from before its temporary has a name: a signal that comes as the name is made
  // finds it among those to remove.
  file.kind = BulletinKind::kFile;
  if (open_temporary(file)) {
    hold_target(file);
    return TemporaryMade::kTemporary;
  }
  file.kind = BulletinKind::kNone;
  return errno == EACCES || errno == EPERM || errno == EROFS ? TemporaryMade::kNoRoom
                                                              : TemporaryMade::kFailed;
}

// The target itself, for a folder that takes no temporary: its old content is kept in memory so
// that a failed commit can put it back.
bool DiskBulletinSteps::open_in_place(BulletinFile& file) {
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

// The replacement looks like the file it replaces; a new one like any file the sysop makes.
StepOutcome DiskBulletinSteps::keep_permissions(BulletinFile& file) {
  const mode_t mask = current_umask();
  // Only root may give a file away; anyone else may still keep its group when a member, and
  // where neither is permitted the group the file system gave the temporary stays. Any other
  // failure is the disk's.
  if (file.target.known && fchown(file.fd, file.owner, file.group) != 0) {
    if (!not_permitted(errno)) return StepOutcome::kFailed;
    if (fchown(file.fd, static_cast<uid_t>(-1), file.group) != 0 && !not_permitted(errno)) {
      return StepOutcome::kFailed;
    }
  }
  // A bulletin left at the temporary's mode would be one the board may not show. A file system
  // without modes (vfat) refuses the change but gives every file the mode of its mount: that
  // one stays.
  const mode_t mode = file.target.known ? file.mode : 0666 & ~mask;
  const mode_t made_with = 0600 & ~mask;
  struct stat made {};
  if (fchmod(file.fd, mode) != 0 &&
      (fstat(file.fd, &made) != 0 || ((made.st_mode & 07777) == made_with && mode != made_with))) {
    return StepOutcome::kFailed;
  }
  return StepOutcome::kDone;
}

// An anonymous temporary stays open after the flush: its descriptor is all there is to name it
// by until it is placed.
StepOutcome DiskBulletinSteps::flush(BulletinFile& file) {
  let_go(file);  // compared no more
  if (file.fd < 0 || fsync(file.fd) != 0) return StepOutcome::kFailed;
  if (file.temporary_path[0] == '\0') return StepOutcome::kDone;
  const bool closed = close(file.fd) == 0 || errno == EINTR;
  file.fd = -1;
  return outcome_of(closed);
}

FileIdentity DiskBulletinSteps::identity_at_target(const BulletinFile& file) {
  struct stat status {};
  return lstat(file.target_path.data(), &status) == 0 ? identity_of_stat(status) : FileIdentity{};
}

// Puts the new file in place of the target; the old one, if any, goes to the temporary's name.
// A target that was not there when the bulletin was opened but is now (another run's new
// bulletin) is exchanged as an old one: no file is replaced without a backup.
StepOutcome DiskBulletinSteps::place(BulletinFile& file) {
  if (!name_temporary(file)) return StepOutcome::kFailed;
  const FileIdentity placing = identity_of_temporary(file);
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  const char* temporary = file.temporary_path.data();
  const char* target = file.target_path.data();
  if (!file.target.known) {
    if (posix_extras::rename_without_replacing(temporary, target) == 0) {
      file.temporary_path[0] = '\0';
      file.placed = placing;
      return StepOutcome::kDone;
    }
    if (errno == EINVAL) {  // a file system without RENAME_NOREPLACE: a second name refuses
      if (link(temporary, target) == 0) {
        unlink(temporary);
        file.temporary_path[0] = '\0';
        file.placed = placing;
        return StepOutcome::kDone;
      }
    }
    if (errno != EEXIST) return StepOutcome::kFailed;
  }
  if (posix_extras::exchange_names(temporary, target) == 0) {
    file.placed = placing;
    return StepOutcome::kDone;
  }
  if (errno != EINVAL) return StepOutcome::kFailed;
  // A file system that cannot exchange: the old file keeps a second name, and the new one is
  // renamed over it. Where the rename would be refused, that second name could not be removed
  // either, so nothing is tried.
  if (!may_replace_target(file)) return StepOutcome::kFailed;
  std::array<char, kPathRoom> kept{};
  if (!temporary_name(file, kept)) return StepOutcome::kFailed;
  for (int attempt = 0;; ++attempt) {
    randomise_name(kept);
    if (link(target, kept.data()) == 0) break;
    // A link refused with ENOENT while a file is at the target lost a race: another run renamed
    // its bulletin over the target between the link's look-up and the link, and the file looked
    // up had no name left. The file there now is the old one to keep.
    const bool taken = errno == EEXIST;
    const bool replaced = errno == ENOENT && identity_of_name(target).known;
    if ((!taken && !replaced) || attempt == 100) return StepOutcome::kFailed;
  }
  if (rename(temporary, target) != 0) {
    unlink(kept.data());
    return StepOutcome::kFailed;
  }
  // The temporary's name is gone with the rename: the old file's second name takes its place.
  copy_text(kept.data(), file.temporary_path);
  file.placed = placing;
  return StepOutcome::kDone;
}

// The old file and the one placed exchange names, and what came to the backup's name is looked
// at: the file placed is removed, another run's (which came between the commit's look and now)
// is exchanged back. So the check and the act cannot be parted.
StepOutcome DiskBulletinSteps::restore(BulletinFile& file) {
  const char* backup = file.temporary_path.data();
  const char* target = file.target_path.data();
  if (posix_extras::exchange_names(backup, target) == 0) {
    const FileIdentity found = identity_of_name(backup);
    if (found.known && same_file(found, file.placed)) {
      unlink(backup);  // were it left, a waste file of this run's
      file.temporary_path[0] = '\0';
      return StepOutcome::kDone;
    }
    if (posix_extras::exchange_names(backup, target) != 0) {
      // The old file is back; the other stays at the backup's name, a waste file, not lost.
      file.temporary_path[0] = '\0';
      return StepOutcome::kDone;
    }
    return found.known ? StepOutcome::kNotOurs : StepOutcome::kFailed;
  }
  if (errno != EINVAL) return StepOutcome::kFailed;
  // Without the exchange: what is at the target goes aside first, and is looked at there.
  std::array<char, kPathRoom> aside{};
  if (!move_aside(file, target, aside)) return StepOutcome::kFailed;
  const StepOutcome found = undo_aside(file, aside.data());
  if (found != StepOutcome::kDone) return found;
  if (!move_without_replacing(backup, target)) {
    // Another run's file came to the emptied target: it stays, the old file is replaced by it.
    const bool taken = errno == EEXIST;
    unlink(aside.data());
    return taken ? StepOutcome::kNotOurs : StepOutcome::kFailed;
  }
  unlink(aside.data());
  file.temporary_path[0] = '\0';
  return StepOutcome::kDone;
}

// The target goes aside to a fresh name and is removed there only when it is the file placed.
StepOutcome DiskBulletinSteps::remove_target(BulletinFile& file) {
  std::array<char, kPathRoom> aside{};
  if (!move_aside(file, file.target_path.data(), aside)) return StepOutcome::kFailed;
  const StepOutcome found = undo_aside(file, aside.data());
  if (found == StepOutcome::kDone && unlink(aside.data()) != 0) return StepOutcome::kFailed;
  return found;
}

StepOutcome DiskBulletinSteps::remove_temporary(BulletinFile& file) {
  const bool removed = unlink(file.temporary_path.data()) == 0;
  file.temporary_path[0] = '\0';
  return outcome_of(removed);
}

// A signal amid the commit would find some bulletins exchanged and others not.
void DiskBulletinSteps::hold_interrupts() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &mask_before_commit);
}

void DiskBulletinSteps::release_interrupts() {
  sigprocmask(SIG_SETMASK, &mask_before_commit, nullptr);
}

void DiskBulletinSteps::pause(std::uint32_t milliseconds) {
  struct timespec wait {
    static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000
  };
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// Writes bytes over the whole of the file: every byte prepared, one write (more only where the
// system takes a part), the file cut after them only when it was longer, then flushed. A reader
// meanwhile may see the new bytes followed by the old file's tail.
StepOutcome DiskBulletinSteps::write_over(BulletinFile& file, std::string_view bytes) {
  const int fd = file.fd;
  struct stat status {};
  if (fstat(fd, &status) != 0) return StepOutcome::kFailed;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t part = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (part < 0 && errno == EINTR) continue;
    if (part <= 0) return StepOutcome::kFailed;
    done += static_cast<std::size_t>(part);
  }
  const auto size = static_cast<off_t>(bytes.size());
  if (status.st_size > size && ftruncate(fd, size) != 0) return StepOutcome::kFailed;
  return outcome_of(fsync(fd) == 0);
}

void discard_bulletin_file(BulletinFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  let_go(file);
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
