/*
 * Resolves a path one component at a time, so that each link can be judged before it is followed.
 * done holds the folder reached so far, with no links left in it, and pending the text still to
 * walk. A plain folder is added to done; a link's text is put before the rest of pending and the
 * walk starts again on that. The text helpers check the room first and leave out untouched when
 * the result does not fit.
 */
#include "platform/os/bulletin_target_posix.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/bulletin_file.h"
#include "platform/os/posix_extras.h"

namespace korven::platform {

namespace {

constexpr int kMaxLinkHops = 40;
static_assert(kPathRoom >= PATH_MAX);

bool all_digits(std::string_view text) {
  // At most nine digits, so that even 999999999 fits the int that resolve_target makes of them.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The kernel's rule for links in shared folders, applied here because the links are followed
// here: in a sticky world-writable folder only a link of this user or of the folder's owner.
bool may_follow(const char* folder, const struct stat& link) {
  struct stat status {};
  // A folder that cannot be looked at counts as a refusal.
  if (stat(folder, &status) != 0) return false;
  const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == geteuid() || link.st_uid == status.st_uid;
}

}  // namespace

bool copy_text(std::string_view text, std::span<char> out) {
  if (text.size() + 1 > out.size()) return false;
  // An empty view may hold a null pointer, which memmove must not be given even for no bytes.
  if (!text.empty()) std::memmove(out.data(), text.data(), text.size());
  out[text.size()] = '\0';
  return true;
}

bool join_path(std::string_view folder, std::string_view name, std::span<char> out) {
  // The 2 is for a slash and the terminator, counted even when folder already ends in a slash.
  if (folder.size() + name.size() + 2 > out.size()) return false;
  std::size_t at = folder.size();
  if (at != 0) std::memmove(out.data(), folder.data(), at);
  if (at == 0 || out[at - 1] != '/') out[at++] = '/';
  if (!name.empty()) std::memmove(out.data() + at, name.data(), name.size());
  out[at + name.size()] = '\0';
  return true;
}

void split_path(std::string_view path, std::string_view& folder, std::string_view& name) {
  std::size_t slash = path.rfind('/');
  // /a/b gives /a and b; /a gives / and a. The views point into the caller's text, which must
  // outlive them.
  folder = slash == 0 ? std::string_view("/") : path.substr(0, slash);
  name = path.substr(slash + 1);
}

Resolved resolve_target(const char* path, std::span<char> out, int& descriptor) {
  std::string_view given = path;
  if (given.empty() || given.back() == '/') return Resolved::kNoFile;
  std::array<char, kPathRoom> done{};     // the resolved folder so far
  std::array<char, kPathRoom> pending{};  // what is still to walk
  std::array<char, kPathRoom> rest{};
  if (given[0] == '/') {
    copy_text("/", done);
  } else if (getcwd(done.data(), done.size()) == nullptr) {
    // ENOENT: the current folder has been removed, and nothing can be made in it.
    return errno == ENOENT ? Resolved::kNoFile : Resolved::kUnusable;
  }
  if (!copy_text(given, pending)) return Resolved::kUnusable;
  std::size_t at = 0;
  int hops = 0;
  for (;;) {
    std::string_view walk(pending.data() + at);
    while (!walk.empty() && walk[0] == '/') walk.remove_prefix(1);
    // Reached when a link's text is nothing but slashes, as with a link to the root.
    if (walk.empty()) return Resolved::kNoFile;
    const std::size_t end = walk.find('/');
    const std::string_view part = walk.substr(0, end);
    std::string_view after = end == std::string_view::npos ? std::string_view() : walk.substr(end);
    while (!after.empty() && after[0] == '/') after.remove_prefix(1);
    const bool last = after.empty();
    at = static_cast<std::size_t>(part.data() - pending.data()) + part.size();
    const std::string_view folder = done.data();
    if (part == "." || part == "..") {
      if (last) return Resolved::kNoFile;
      if (part == "..") {
        // Cutting the text is right only because done has no links in it. /a/b becomes /a; for /a
        // and for / the terminator goes to index 1, which leaves the root.
        std::size_t slash = folder.rfind('/');
        done[slash == 0 ? 1 : slash] = '\0';
      }
      continue;
    }
    if (last && all_digits(part) && posix_extras::is_own_descriptor_folder(folder)) {
      // part has no terminator of its own, but as the last component it is followed by a slash or
      // the end of pending, where atoi stops.
      descriptor = std::atoi(std::string_view(part).data());
      return Resolved::kDescriptor;
    }
    std::array<char, kPathRoom> candidate{};
    if (!join_path(folder, part, candidate)) return Resolved::kUnusable;
    struct stat status {};
    if (lstat(candidate.data(), &status) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return Resolved::kUnusable;
      // A missing last component is a file still to be made; one missing earlier leaves no folder
      // to make it in.
      if (!last || errno == ENOTDIR) return Resolved::kNoFile;
      return copy_text(candidate.data(), out) ? Resolved::kPath : Resolved::kUnusable;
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
      // after points into pending, so it had to be copied to rest before pending is overwritten.
      // With b/c left, a link to ../x makes ../x/b/c.
      if (last) {
        if (!copy_text(link.data(), pending)) return Resolved::kUnusable;
      } else if (!join_path(link.data(), rest.data(), pending)) {
        return Resolved::kUnusable;
      }
      at = 0;
      // A relative link goes on from the folder it stands in, which done still holds, as the
      // link's own name was never added.
      if (link[0] == '/') copy_text("/", done);
      continue;
    }
    if (!copy_text(candidate.data(), done)) return Resolved::kUnusable;
    if (last) return copy_text(done.data(), out) ? Resolved::kPath : Resolved::kUnusable;
    if (!S_ISDIR(status.st_mode)) return Resolved::kNoFile;
  }
}

}  // namespace korven::platform
