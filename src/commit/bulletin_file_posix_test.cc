// The bulletins on a POSIX disk: refusals set up with modes and links, a folder removed while
// its temporary is open, names at the file-name limit, a device, another run's rename amid a
// step.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "commit/bulletin_transaction.h"
#include "platform/bulletin_file.h"
#include "tests/support/program_run.h"
#include "tests/support/system_call_filter_posix.h"

namespace korven::commit {
namespace {

using namespace korven::platform;

std::ptrdiff_t entries_in(const std::string& folder) {
  return std::distance(std::filesystem::directory_iterator(folder),
                       std::filesystem::directory_iterator());
}

// The first bulletin of the run is EARLIER.TXT, the callers log CALLERS.LOG is held, and the
// settings file SETTINGS.CFG and the colour file KORVEN.COL (not there) are guarded by path.
struct Refused {
  const char* name;
  std::string path;  // relative to the scratch folder
  BulletinRefusal reason;
};

TEST(CreateBulletinFile, EveryRefusalGivesItsOwnReasonAndCreatesNothing) {
  const std::vector<Refused> cases = {
      {"missing folder", "missing/T.TXT", BulletinRefusal::kCannotCreate},
      {"a folder", "folder", BulletinRefusal::kCannotCreate},
      {"the folder itself", ".", BulletinRefusal::kCannotCreate},
      {"empty name", "folder/", BulletinRefusal::kCannotCreate},
      {"a file as a folder", "CALLERS.LOG/T.TXT", BulletinRefusal::kCannotCreate},
      {"read-only file", "READONLY.TXT", BulletinRefusal::kReadOnly},
      {"link to a read-only file", "readonly.lnk", BulletinRefusal::kReadOnly},
      {"the held callers log", "CALLERS.LOG", BulletinRefusal::kOwnFile},
      {"the earlier bulletin by another path", "folder/../EARLIER.TXT", BulletinRefusal::kOwnFile},
      {"a link to the earlier bulletin", "earlier.lnk", BulletinRefusal::kOwnFile},
      {"the settings file", "SETTINGS.CFG", BulletinRefusal::kOwnFile},
      {"a hard link to the settings file", "settings.hard", BulletinRefusal::kOwnFile},
      {"the missing colour file", "KORVEN.COL", BulletinRefusal::kOwnFile},
      {"the missing colour file by another path", "folder/../KORVEN.COL",
       BulletinRefusal::kOwnFile},
      {"a link to the missing colour file", "colour.lnk", BulletinRefusal::kOwnFile},
      {"a link through a folder link to it", "folder.lnk/../KORVEN.COL", BulletinRefusal::kOwnFile},
  };
  const testing::ScratchFolder folder;
  std::filesystem::create_directory(folder.file("folder"));
  folder.write("CALLERS.LOG", "log");
  folder.write("READONLY.TXT", "old");
  folder.write("SETTINGS.CFG", "settings");
  ASSERT_EQ(chmod(folder.file("READONLY.TXT").c_str(), 0444), 0);
  ASSERT_EQ(symlink("READONLY.TXT", folder.file("readonly.lnk").c_str()), 0);
  ASSERT_EQ(symlink("EARLIER.TXT", folder.file("earlier.lnk").c_str()), 0);
  ASSERT_EQ(symlink("KORVEN.COL", folder.file("colour.lnk").c_str()), 0);
  ASSERT_EQ(symlink("folder", folder.file("folder.lnk").c_str()), 0);
  ASSERT_EQ(link(folder.file("SETTINGS.CFG").c_str(), folder.file("settings.hard").c_str()), 0);
  const std::vector<FileIdentity> held = {identity_of_path(folder.file("CALLERS.LOG").c_str())};
  ASSERT_TRUE(held[0].known);
  const std::string settings = folder.file("SETTINGS.CFG");
  const std::string colours = folder.file("KORVEN.COL");
  const std::vector<const char*> paths = {settings.c_str(), colours.c_str()};
  const GuardedFiles guarded{held, paths};

  BulletinFile earlier;
  BulletinRefusal refusal = BulletinRefusal::kOwnFile;
  ASSERT_TRUE(create_bulletin_file(earlier, folder.file("EARLIER.TXT").c_str(), guarded, {},
                                   refusal));
  const std::vector<const BulletinFile*> earlier_files = {&earlier};
  const std::ptrdiff_t entries = entries_in(folder.path());

  for (const Refused& c : cases) {
    // Start from a reason other than the expected one, so that an unset reason shows.
    refusal = c.reason == BulletinRefusal::kOwnFile ? BulletinRefusal::kCannotCreate
                                                 : BulletinRefusal::kOwnFile;
    BulletinFile file;
    EXPECT_FALSE(create_bulletin_file(file, folder.file(c.path).c_str(), guarded, earlier_files,
                                      refusal))
        << c.name;
    EXPECT_EQ(refusal, c.reason) << c.name;
    EXPECT_EQ(file.fd, -1) << c.name;
    EXPECT_EQ(entries_in(folder.path()), entries) << c.name;
  }
  EXPECT_EQ(folder.read("READONLY.TXT"), "old");
  EXPECT_EQ(folder.read("CALLERS.LOG"), "log");
  EXPECT_EQ(folder.read("SETTINGS.CFG"), "settings");
  discard_bulletin_file(earlier);
  EXPECT_FALSE(folder.exists("EARLIER.TXT"));
}

// Whether a bulletin at T.TXT opens with guarded as the one path guarded.
bool opens_beside(const testing::ScratchFolder& folder, const std::string& guarded_path,
                  BulletinRefusal& refusal) {
  const std::array<const char*, 1> paths = {guarded_path.c_str()};
  BulletinFile file;
  const bool opened =
      create_bulletin_file(file, folder.file("T.TXT").c_str(), {{}, paths}, {}, refusal);
  discard_bulletin_file(file);
  return opened;
}

// A guarded path that names no file, nor could name one, is no reason to refuse a bulletin.
TEST(CreateBulletinFile, AGuardedPathThatNamesNoFileLetsTheBulletinBe) {
  const testing::ScratchFolder folder;
  std::filesystem::create_directory(folder.file("folder"));
  folder.write("CALLERS.LOG", "log");
  ASSERT_EQ(symlink("loop.lnk", folder.file("loop.lnk").c_str()), 0);
  for (const char* guarded : {"missing/KORVEN.COL", "CALLERS.LOG/KORVEN.COL", "folder", "folder/",
                              "folder/..", "loop.lnk", "loop.lnk/KORVEN.COL"}) {
    BulletinRefusal refusal{};
    EXPECT_TRUE(opens_beside(folder, folder.file(guarded), refusal)) << guarded;
  }
  EXPECT_EQ(entries_in(folder.path()), 3);
}

// A guarded path that cannot be looked at may lead to the bulletin: an unsafe link in a shared
// folder is not followed here (and, dangling, does not say where it leads).
TEST(CreateBulletinFile, AGuardedPathThatCannotBeLookedAtRefusesTheBulletin) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  const testing::ScratchFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  std::filesystem::create_directory(folder.file("pub"));
  ASSERT_EQ(chmod(folder.file("pub").c_str(), 01777), 0);
  for (const char* link : {"../T.TXT", "../MISSING.COL"}) {
    std::filesystem::remove(folder.file("pub/KORVEN.COL"));
    ASSERT_EQ(symlink(link, folder.file("pub/KORVEN.COL").c_str()), 0);
    ASSERT_EQ(lchown(folder.file("pub/KORVEN.COL").c_str(), 65534, 65534), 0);  // nobody's
    BulletinRefusal refusal = BulletinRefusal::kCannotCreate;
    EXPECT_FALSE(opens_beside(folder, folder.file("pub/KORVEN.COL"), refusal)) << link;
    EXPECT_EQ(refusal, BulletinRefusal::kOwnFile) << link;
    EXPECT_FALSE(folder.exists("T.TXT")) << link;
  }
}

TEST(CreateBulletinFile, LinkInASharedFolderIsFollowedOnlyWhenItsOwnerIsTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  struct Case {
    const char* name;
    uid_t folder_owner;
    uid_t link_owner;
    bool followed;
    mode_t folder_mode = 01777;
  };
  constexpr uid_t kOther = 65534;  // nobody
  const std::vector<Case> cases = {
      {"another user's link", 0, kOther, false},
      {"this user's link", 0, 0, true},
      {"the folder owner's link", kOther, kOther, true},
      // The rule is for folders both sticky and world-writable only.
      {"another user's link, folder sticky but not world-writable", 0, kOther, true, 01775},
      {"another user's link, folder world-writable but not sticky", 0, kOther, true, 0777},
  };
  for (const Case& c : cases) {
    const testing::ScratchFolder folder;
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    std::filesystem::create_directory(folder.file("pub"));
    ASSERT_EQ(chown(folder.file("pub").c_str(), c.folder_owner, 0), 0);
    ASSERT_EQ(chmod(folder.file("pub").c_str(), c.folder_mode), 0);
    folder.write("victim", "precious");
    std::filesystem::create_directory(folder.file("dir"));
    // The planted link as the last component, and as a folder on the way.
    ASSERT_EQ(symlink("../victim", folder.file("pub/T.TXT").c_str()), 0);
    ASSERT_EQ(symlink("../dir", folder.file("pub/d").c_str()), 0);
    ASSERT_EQ(lchown(folder.file("pub/T.TXT").c_str(), c.link_owner, 0), 0);
    ASSERT_EQ(lchown(folder.file("pub/d").c_str(), c.link_owner, 0), 0);
    for (const char* path : {"pub/T.TXT", "pub/d/U.TXT"}) {
      BulletinFile file;
      BulletinRefusal refusal = BulletinRefusal::kOwnFile;
      const bool opened = create_bulletin_file(file, folder.file(path).c_str(), {}, {}, refusal);
      EXPECT_EQ(opened, c.followed) << c.name << " " << path;
      if (!opened) {
        EXPECT_EQ(refusal, BulletinRefusal::kUnsafeLink) << c.name;
      }
      discard_bulletin_file(file);
    }
    EXPECT_EQ(folder.read("victim"), "precious");
  }
}

TEST(CreateBulletinFile, DeviceIsWrittenDirectlyAndMayRepeat) {
  BulletinFile first;
  BulletinFile second;
  BulletinRefusal refusal{};
  ASSERT_TRUE(create_bulletin_file(first, "/dev/null", {}, {}, refusal));
  const std::vector<const BulletinFile*> earlier = {&first};
  ASSERT_TRUE(create_bulletin_file(second, "/dev/null", {}, earlier, refusal));
  EXPECT_EQ(first.kind, BulletinKind::kDevice);
  EXPECT_EQ(second.kind, BulletinKind::kDevice);
  EXPECT_TRUE(finish_bulletin_file(first));
  EXPECT_TRUE(finish_bulletin_file(second));
  std::vector<BulletinFile*> both = {&first, &second};
  std::size_t first_failed = 0;
  EXPECT_TRUE(commit_bulletin_files(both, first_failed));
}

// Opens, writes and finishes a bulletin at path with text as its content.
void write_bulletin(BulletinFile& file, const std::string& path, const std::string& text) {
  BulletinRefusal refusal{};
  ASSERT_TRUE(create_bulletin_file(file, path.c_str(), {}, {}, refusal)) << path;
  OutStream out;
  attach_bulletin_stream(file, out);
  write_text(out, text);
  ASSERT_TRUE(flush_out_stream(out));
  ASSERT_TRUE(finish_bulletin_file(file));
}

TEST(CommitBulletinFiles, ReplacesEveryTargetOrNone) {
  const testing::ScratchFolder folder;
  std::filesystem::create_directory(folder.file("sub"));
  folder.write("A.TXT", "old a");
  folder.write("sub/C.TXT", "old c");
  BulletinFile a;
  BulletinFile b;  // new
  BulletinFile c;
  write_bulletin(a, folder.file("A.TXT"), "new a");
  write_bulletin(b, folder.file("B.TXT"), "new b");
  write_bulletin(c, folder.file("sub/C.TXT"), "new c");
  EXPECT_EQ(folder.read("A.TXT"), "old a");
  EXPECT_FALSE(folder.exists("B.TXT"));

  // The last one cannot be placed, its folder is gone: the two before it go back.
  std::filesystem::remove_all(folder.file("sub"));
  std::vector<BulletinFile*> all = {&a, &b, &c};
  std::size_t first_failed = 9;
  EXPECT_FALSE(commit_bulletin_files(all, first_failed));
  EXPECT_EQ(first_failed, 2u);
  EXPECT_EQ(folder.read("A.TXT"), "old a");
  EXPECT_FALSE(folder.exists("B.TXT"));
  EXPECT_EQ(entries_in(folder.path()), 1);

  // And a commit that can place them all does.
  write_bulletin(a, folder.file("A.TXT"), "new a");
  write_bulletin(b, folder.file("B.TXT"), "new b");
  std::vector<BulletinFile*> both = {&a, &b};
  EXPECT_TRUE(commit_bulletin_files(both, first_failed));
  EXPECT_EQ(folder.read("A.TXT"), "new a");
  EXPECT_EQ(folder.read("B.TXT"), "new b");
  EXPECT_EQ(entries_in(folder.path()), 2);
}

TEST(CommitBulletinFiles, NamesUpToTheFileNameLimitWork) {
  const testing::ScratchFolder folder;
  for (std::size_t length : {241u, 248u, 255u}) {
    for (bool existed : {false, true}) {
      const std::string name(length, existed ? 'e' : 'n');
      if (existed) folder.write(name, "old");
      BulletinFile file;
      write_bulletin(file, folder.file(name), "new");
      std::vector<BulletinFile*> files = {&file};
      std::size_t first_failed = 0;
      EXPECT_TRUE(commit_bulletin_files(files, first_failed)) << length;
      EXPECT_EQ(folder.read(name), "new") << length;
      std::filesystem::remove(folder.file(name));
      EXPECT_EQ(entries_in(folder.path()), 0) << length;
    }
  }
}

// The commit of T.ANS (over an old one) and sub/C.TXT in a child without the exchange of two
// names, where another run renames its complete T.ANS into place just as the old one's second
// name is linked: the link fails as the kernel's does, ENOENT with a file at the target. Its
// exit code: 0 committed, 10 + the index of the bulletin that failed, 3 not set up, 4 the race
// not met. With later_fails, sub is gone before the commit, so C.TXT cannot be placed.
int commit_amid_another_runs_rename(const testing::ScratchFolder& folder, bool later_fails) {
  const std::string target = folder.file("T.ANS");
  std::array<BulletinFile, 2> files;
  const std::array<std::string, 2> paths = {target, folder.file("sub/C.TXT")};
  std::vector<BulletinFile*> all;
  for (std::size_t index = 0; index < files.size(); ++index) {
    BulletinRefusal refusal{};
    if (!create_bulletin_file(files[index], paths[index].c_str(), {}, {}, refusal)) return 3;
    OutStream out;
    attach_bulletin_stream(files[index], out);
    write_text(out, index == 0 ? "new" : "new c");
    if (!flush_out_stream(out) || !finish_bulletin_file(files[index])) return 3;
    all.push_back(&files[index]);
  }
  if (later_fails) std::filesystem::remove_all(folder.file("sub"));
  std::atomic<bool> met{false};
  const bool raced = testing::lose_first_link_race(target, [&] {
    folder.write("incoming", "other run's");
    std::filesystem::rename(folder.file("incoming"), target);
    met = true;
  });
  if (!raced || !testing::refuse_exchanges()) return 3;
  std::size_t first_failed = 99;
  const bool committed = commit_bulletin_files(all, first_failed);
  if (!met) return 4;
  return committed ? 0 : 10 + static_cast<int>(first_failed);
}

// Promise 2, without the exchange: the old file is kept by a second name, a link, and another
// run that renames its complete bulletin over the target between the link's look-up and the
// link makes the kernel refuse it (ENOENT) while a file is at the target. That file is then the
// old bulletin: kept at the backup until the commit is done, put back by an undo.
TEST(CommitBulletinFiles, Promise2AnotherRunsRenameAmidTheOldFilesSecondNameMakesItsFileTheOld) {
  const std::string why = testing::why_no_link_race();
  if (!why.empty()) GTEST_SKIP() << why;
  for (const bool later_fails : {false, true}) {
    SCOPED_TRACE(later_fails ? "C.TXT fails" : "both placed");
    const testing::ScratchFolder folder;
    std::filesystem::create_directory(folder.file("sub"));
    folder.write("T.ANS", "old");
    folder.write("sub/C.TXT", "old c");
    const pid_t pid = fork();
    if (pid == 0) _exit(commit_amid_another_runs_rename(folder, later_fails));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), later_fails ? 11 : 0);
    EXPECT_EQ(folder.read("T.ANS"), later_fails ? "other run's" : "new");
    if (!later_fails) {
      EXPECT_EQ(folder.read("sub/C.TXT"), "new c");
      EXPECT_EQ(entries_in(folder.file("sub")), 1);
    }
    EXPECT_EQ(entries_in(folder.path()), later_fails ? 1 : 2) << "nothing left beside T.ANS";
  }
}

mode_t mode_of(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Promise 4: a new bulletin has the mode a new file of the user has, 0666 less the umask; an
// existing one keeps its own whatever the umask. A new bulletin whose name another program took
// during the run is exchanged as an old one but still has a new file's mode.
TEST(CommitBulletinFiles, Promise4ANewBulletinHasANewFilesModeAndAnExistingOneKeepsItsOwn) {
  for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const mode_t mask_before = umask(mask);
    const testing::ScratchFolder folder;
    folder.write("OLD.TXT", "old");
    folder.write("ODD.TXT", "old");
    ASSERT_EQ(chmod(folder.file("OLD.TXT").c_str(), 0640), 0);
    ASSERT_EQ(chmod(folder.file("ODD.TXT").c_str(), 0604), 0);
    std::array<BulletinFile, 4> files;
    const std::array<std::string, 4> names = {"NEW.TXT", "OLD.TXT", "ODD.TXT", "TAKEN.TXT"};
    std::vector<BulletinFile*> all;
    for (std::size_t index = 0; index < files.size(); ++index) {
      write_bulletin(files[index], folder.file(names[index]), "new");
      all.push_back(&files[index]);
    }
    folder.write("TAKEN.TXT", "taken meanwhile");
    ASSERT_EQ(chmod(folder.file("TAKEN.TXT").c_str(), 0600), 0);
    std::size_t first_failed = 9;
    EXPECT_TRUE(commit_bulletin_files(all, first_failed));
    umask(mask_before);
    EXPECT_EQ(mode_of(folder.file("NEW.TXT")), 0666 & ~mask);
    EXPECT_EQ(mode_of(folder.file("OLD.TXT")), 0640u);
    EXPECT_EQ(mode_of(folder.file("ODD.TXT")), 0604u);
    EXPECT_EQ(mode_of(folder.file("TAKEN.TXT")), 0666 & ~mask);
    for (const std::string& name : names) EXPECT_EQ(folder.read(name), "new") << name;
    EXPECT_EQ(entries_in(folder.path()), 4);
  }
}

// Promise 5: a device bulletin whose close fails (here its descriptor is gone already) is
// reported as not written.
TEST(CreateBulletinFile, Promise5ADeviceWhoseCloseFailsIsNotWritten) {
  BulletinFile file;
  BulletinRefusal refusal{};
  ASSERT_TRUE(create_bulletin_file(file, "/dev/null", {}, {}, refusal));
  ASSERT_EQ(file.kind, BulletinKind::kDevice);
  ASSERT_EQ(close(file.fd), 0);
  EXPECT_FALSE(finish_bulletin_file(file));
  EXPECT_EQ(file.fd, -1);
}

}  // namespace
}  // namespace korven::commit
