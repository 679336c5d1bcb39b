// The commit journal's files on POSIX: .korven-journal-XXXXXX in the folder of the run's first
// bulletin with a temporary, held with flock(LOCK_EX) for the run's life (the lock goes with the
// process, however it ends). The temporaries and backups beside a target are .NAME.korven-XXXXXX
// (bulletin_file_posix.cc).
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/journal_file.h"
#include "platform/os/bulletin_target_posix.h"
#include "platform/os/file_identity_posix.h"

namespace korven::platform {

namespace {

constexpr std::string_view kJournalPrefix = ".korven-journal-";
constexpr std::string_view kTemporaryMark = ".korven-";
constexpr std::size_t kTagLength = 6;

// The journal's path for the signal handler, set only while the file is there; at namespace
// scope, as the handler can reach nothing it is given.
std::array<char, kPathRoom> handler_path{};
volatile sig_atomic_t handler_path_set = 0;

void flush_folder(const char* folder) {
  const int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  fsync(descriptor);
  close(descriptor);
}

void flush_folder_of(const char* path) {
  std::array<char, kPathRoom> folder{};
  std::string_view folder_part;
  std::string_view name;
  split_path(path, folder_part, name);
  if (copy_text(folder_part, folder)) flush_folder(folder.data());
}

bool same_file_as(int descriptor, const char* path) {
  struct stat held {};
  struct stat named {};
  return fstat(descriptor, &held) == 0 && lstat(path, &named) == 0 && held.st_nlink > 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool write_whole(int descriptor, std::span<const unsigned char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t part = pwrite(descriptor, bytes.data() + done, bytes.size() - done,
                                static_cast<off_t>(done));
    if (part < 0 && errno == EINTR) continue;
    if (part <= 0) return false;
    done += static_cast<std::size_t>(part);
  }
  return ftruncate(descriptor, static_cast<off_t>(bytes.size())) == 0;
}

// The name of target's temporaries, up to their random tag: a dot, as much of the name as
// temporary_name of bulletin_file_posix.cc keeps, ".korven-".
bool temporaries_stem(std::string_view name, std::span<char> out, std::size_t& length) {
  const std::size_t room = NAME_MAX - 1 - kTemporaryMark.size() - kTagLength;
  const std::size_t kept = name.size() < room ? name.size() : room;
  length = 1 + kept + kTemporaryMark.size();
  if (length >= out.size()) return false;
  out[0] = '.';
  std::memcpy(out.data() + 1, name.data(), kept);
  std::memcpy(out.data() + 1 + kept, kTemporaryMark.data(), kTemporaryMark.size());
  out[length] = '\0';
  return true;
}

bool is_tag(std::string_view tag) {
  if (tag.size() != kTagLength) return false;
  for (const char c : tag) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter) return false;
  }
  return true;
}

}  // namespace

namespace journal_system {

bool create(CommitJournal& journal, const char* folder) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::array<char, kPathRoom> name{};
    std::array<char, 32> pattern{};
    std::memcpy(pattern.data(), kJournalPrefix.data(), kJournalPrefix.size());
    std::memcpy(pattern.data() + kJournalPrefix.size(), "XXXXXX", 7);
    if (!join_path(folder, pattern.data(), name)) return false;
    const int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) return false;
    // Another run's recovery may have found the new file empty and unlocked, and removed it:
    // then another is made.
    while (flock(descriptor, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(descriptor);
        unlink(name.data());
        return false;
      }
    }
    if (!same_file_as(descriptor, name.data())) {
      close(descriptor);
      continue;
    }
    journal.handle = descriptor;
    journal.path = name;
    handler_path = name;
    handler_path_set = 1;
    flush_folder(folder);
    return true;
  }
  return false;
}

bool write(CommitJournal& journal, std::span<const unsigned char> bytes, bool flush) {
  return write_whole(journal.handle, bytes) && (!flush || fdatasync(journal.handle) == 0);
}

// The name goes before the lock: a run that takes the lock then finds no journal at the name.
void remove(CommitJournal& journal) {
  handler_path_set = 0;
  unlink(journal.path.data());
  close(journal.handle);
  flush_folder_of(journal.path.data());
}

FileIdentity identity_at(const char* path) {
  struct stat status {};
  return lstat(path, &status) == 0 ? identity_of_stat(status) : FileIdentity{};
}

void for_each_dead_journal(const char* bulletin_path, FoundJournal found, void* context,
                           std::span<unsigned char> buffer) {
  std::array<char, kPathRoom> target{};
  int descriptor = -1;
  if (resolve_target(bulletin_path, target, descriptor) != Resolved::kPath) return;
  std::array<char, kPathRoom> folder{};
  std::string_view folder_part;
  std::string_view name;
  split_path(target.data(), folder_part, name);
  if (!copy_text(folder_part, folder)) return;
  DIR* listing = opendir(folder.data());
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view entry_name(entry->d_name);
    if (!entry_name.starts_with(kJournalPrefix) ||
        !is_tag(entry_name.substr(kJournalPrefix.size()))) {
      continue;
    }
    std::array<char, kPathRoom> path{};
    if (!join_path(folder.data(), entry_name, path)) continue;
    const int journal = open(path.data(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (journal < 0) continue;
    struct stat status {};
    // A live run holds its lock; only this user's own regular files are journals it acts on.
    const bool dead = fstat(journal, &status) == 0 && S_ISREG(status.st_mode) &&
                      status.st_uid == geteuid() && status.st_nlink == 1 &&
                      flock(journal, LOCK_EX | LOCK_NB) == 0 && same_file_as(journal, path.data());
    if (dead) {
      std::size_t got = 0;
      bool whole = true;
      for (;;) {
        const ssize_t part = pread(journal, buffer.data() + got, buffer.size() - got,
                                   static_cast<off_t>(got));
        if (part < 0 && errno == EINTR) continue;
        if (part < 0) whole = false;
        if (part <= 0) break;
        got += static_cast<std::size_t>(part);
        if (got == buffer.size()) {
          whole = false;  // longer than any journal
          break;
        }
      }
      if (whole && found(context, buffer.first(got))) {
        unlink(path.data());
        flush_folder(folder.data());
      }
    }
    close(journal);
  }
  closedir(listing);
}

void for_each_temporary_beside(const char* target, BesideFile beside, void* context) {
  std::string_view folder_part;
  std::string_view name;
  split_path(target, folder_part, name);
  std::array<char, kPathRoom> folder{};
  std::array<char, NAME_MAX + 1> stem{};
  std::size_t stem_length = 0;
  if (!copy_text(folder_part, folder) || !temporaries_stem(name, stem, stem_length)) return;
  DIR* listing = opendir(folder.data());
  if (listing == nullptr) return;
  const std::string_view stem_text(stem.data(), stem_length);
  while (const dirent* entry = readdir(listing)) {
    const std::string_view entry_name(entry->d_name);
    if (!entry_name.starts_with(stem_text) || !is_tag(entry_name.substr(stem_length))) continue;
    std::array<char, kPathRoom> path{};
    struct stat status {};
    if (!join_path(folder.data(), entry_name, path) || lstat(path.data(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
      continue;
    }
    beside(context, path.data(), identity_of_stat(status));
  }
  closedir(listing);
}

bool move_over(const char* from, const char* to) {
  if (rename(from, to) != 0) return false;
  flush_folder_of(to);
  return true;
}

bool remove_file(const char* path) {
  if (unlink(path) != 0) return false;
  flush_folder_of(path);
  return true;
}

}  // namespace journal_system

void remove_journal_in_signal_handler() {
  if (handler_path_set != 0) unlink(handler_path.data());
}

}  // namespace korven::platform
