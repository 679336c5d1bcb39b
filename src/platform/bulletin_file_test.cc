/*
 * Exercises the opening, finishing, committing and discarding of bulletins against real files in a
 * scratch folder and against /dev/null. Each bulletin is opened with the ones opened before it, so
 * that a second one leading to the same file is refused. Text goes through a stream attached to
 * the open bulletin, is flushed, and only then is the bulletin finished and handed to the commit.
 * Until that commit the target keeps its old content, because the writes go to a temporary.
 */
#include "platform/bulletin_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace korven::platform {
namespace {

// The first bulletin of the run is EARLIER.TXT, the callers log CALLERS.LOG is held.
struct Refused {
  const char* name;
  std::string path;  // relative to the scratch folder
  BulletinRefusal reason;
};

// Counts direct entries only, not those inside subfolders. Names starting with a dot are counted
// too, so a named temporary left behind shows up as one more.
std::ptrdiff_t entries_in(const std::string& folder) {
  return std::distance(std::filesystem::directory_iterator(folder),
                       std::filesystem::directory_iterator());
}

TEST(CreateBulletinFile, EveryRefusalGivesItsOwnReasonAndCreatesNothing) {
  const std::vector<Refused> cases = {
      {"missing folder", "missing/T.TXT", BulletinRefusal::kCannotCreate},
      {"a folder", "folder", BulletinRefusal::kCannotCreate},
      {"the folder itself", ".", BulletinRefusal::kCannotCreate},
      {"empty name", "folder/", BulletinRefusal::kCannotCreate},
      {"read-only file", "READONLY.TXT", BulletinRefusal::kReadOnly},
      {"link to a read-only file", "readonly.lnk", BulletinRefusal::kReadOnly},
      {"the held callers log", "CALLERS.LOG", BulletinRefusal::kHeld},
      {"the earlier bulletin by another path", "folder/../EARLIER.TXT", BulletinRefusal::kHeld},
      {"a link to the earlier bulletin", "earlier.lnk", BulletinRefusal::kHeld},
  };
  const testing::ScratchFolder folder;
  std::filesystem::create_directory(folder.file("folder"));
  folder.write("CALLERS.LOG", "log");
  folder.write("READONLY.TXT", "old");
  // With no write bit at all the file is refused even for root, whom access() alone would let
  // through.
  ASSERT_EQ(chmod(folder.file("READONLY.TXT").c_str(), 0444), 0);
  ASSERT_EQ(symlink("READONLY.TXT", folder.file("readonly.lnk").c_str()), 0);
  // This link dangles, since EARLIER.TXT appears only on commit. The match therefore rests on the
  // resolved path, not on the identity of an existing file.
  ASSERT_EQ(symlink("EARLIER.TXT", folder.file("earlier.lnk").c_str()), 0);
  const std::vector<FileIdentity> held = {identity_of_path(folder.file("CALLERS.LOG").c_str())};
  ASSERT_TRUE(held[0].known);

  BulletinFile earlier;
  BulletinRefusal refusal = BulletinRefusal::kHeld;
  ASSERT_TRUE(create_bulletin_file(earlier, folder.file("EARLIER.TXT").c_str(), held, {},
                                   refusal));
  const std::vector<const BulletinFile*> earlier_files = {&earlier};
  // Taken after the earlier bulletin is opened, so a named temporary of its own is part of the
  // baseline.
  const std::ptrdiff_t entries = entries_in(folder.path());

  for (const Refused& c : cases) {
    // Start from a reason other than the expected one, so that an unset reason shows.
    refusal = c.reason == BulletinRefusal::kHeld ? BulletinRefusal::kCannotCreate
                                                 : BulletinRefusal::kHeld;
    BulletinFile file;
    EXPECT_FALSE(create_bulletin_file(file, folder.file(c.path).c_str(), held, earlier_files,
                                      refusal))
        << c.name;
    EXPECT_EQ(refusal, c.reason) << c.name;
    EXPECT_EQ(file.fd, -1) << c.name;
    EXPECT_EQ(entries_in(folder.path()), entries) << c.name;
  }
  EXPECT_EQ(folder.read("READONLY.TXT"), "old");
  EXPECT_EQ(folder.read("CALLERS.LOG"), "log");
  // The earlier bulletin was never committed, so discarding it drops its temporary and no target
  // is left.
  discard_bulletin_file(earlier);
  EXPECT_FALSE(folder.exists("EARLIER.TXT"));
}

TEST(CreateBulletinFile, ReplacesItsTargetOnlyWhenCommitted) {
  const testing::ScratchFolder folder;
  folder.write("A.TXT", "old a");
  folder.write("B.TXT", "old b");
  BulletinFile a;
  BulletinFile b;
  BulletinRefusal refusal{};
  ASSERT_TRUE(create_bulletin_file(a, folder.file("A.TXT").c_str(), {}, {}, refusal));
  const std::vector<const BulletinFile*> earlier = {&a};
  ASSERT_TRUE(create_bulletin_file(b, folder.file("B.TXT").c_str(), {}, earlier, refusal));
  EXPECT_EQ(a.kind, BulletinKind::kFile);
  for (BulletinFile* file : {&a, &b}) {
    OutStream out;
    attach_bulletin_stream(*file, out);
    write_text(out, file == &a ? "new a\n" : "new b\n");
    // Flushed before finishing, because finishing may close the descriptor the stream writes to.
    ASSERT_TRUE(flush_out_stream(out));
    ASSERT_TRUE(finish_bulletin_file(*file));
  }
  EXPECT_EQ(folder.read("A.TXT"), "old a");
  EXPECT_EQ(folder.read("B.TXT"), "old b");

  // A commit that fails (its folder is gone) does not stop the others.
  std::filesystem::remove(a.temporary_path.data());
  std::vector<BulletinFile*> both = {&a, &b};
  // 9 is no index into the two bulletins, so a value left unset would show.
  std::size_t first_failed = 9;
  EXPECT_FALSE(commit_bulletin_files(both, first_failed));
  EXPECT_EQ(first_failed, 0u);
  EXPECT_EQ(folder.read("A.TXT"), "old a");
  EXPECT_EQ(folder.read("B.TXT"), "new b\r\n");
  discard_bulletin_file(a);
  discard_bulletin_file(b);
  EXPECT_EQ(entries_in(folder.path()), 2);
}

TEST(CreateBulletinFile, DeviceIsWrittenDirectlyAndMayRepeat) {
  BulletinFile first;
  BulletinFile second;
  BulletinRefusal refusal{};
  ASSERT_TRUE(create_bulletin_file(first, "/dev/null", {}, {}, refusal));
  const std::vector<const BulletinFile*> earlier = {&first};
  // A character device is opened directly, before the guarded files and earlier bulletins are
  // compared, so the same path is accepted twice.
  ASSERT_TRUE(create_bulletin_file(second, "/dev/null", {}, earlier, refusal));
  EXPECT_EQ(first.kind, BulletinKind::kDevice);
  EXPECT_EQ(second.kind, BulletinKind::kDevice);
  EXPECT_TRUE(finish_bulletin_file(first));
  EXPECT_TRUE(finish_bulletin_file(second));
  std::vector<BulletinFile*> both = {&first, &second};
  std::size_t first_failed = 0;
  // Finishing has already closed both descriptors. The commit passes over devices, so there is
  // nothing to place and it succeeds.
  EXPECT_TRUE(commit_bulletin_files(both, first_failed));
}

}  // namespace
}  // namespace korven::platform
