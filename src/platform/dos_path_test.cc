/*
 * Checks DOS name matching, folder listing, the drive table and the mapping of whole DOS paths to
 * host paths. The first tests need no prepared board. Those on DosPathOnDisk build a small board
 * in a scratch folder, map it as drive C: and send each path through the fixture's map helper,
 * which checks the result code and returns the host path for comparison.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace korven::platform {
namespace {

TEST(DosName, FoldsAsciiLettersOnly) {
  EXPECT_TRUE(same_name_ignoring_case("Callers.Log", "CALLERS.LOG"));
  EXPECT_TRUE(same_name_ignoring_case("az", "AZ"));
  // These bytes are the direct neighbours of the letter ranges: 0x40 and 0x5B around A-Z, 0x60 and
  // 0x7B around a-z. A fold that ignores bit 0x20 or has a range one too wide would make them
  // equal.
  EXPECT_FALSE(same_name_ignoring_case("@[", "`{"));        // one bit apart, but no letters
  EXPECT_FALSE(same_name_ignoring_case("\x82", "\x90"));    // e and E acute in code page 437
  // A common beginning is not enough; the lengths must agree too.
  EXPECT_FALSE(same_name_ignoring_case("LOG", "LOGS"));
}

TEST(DosName, ExactNameFirstElseFirstInByteOrder) {
  struct Case {
    std::vector<std::string> entries;
    std::string wanted;
    std::string chosen;  // "" for none
  };
  // Entries are fed in the order written. The first two rows expect the same choice with DUP.TXT
  // fed last and then first, so its position cannot be what decides.
  const std::vector<Case> cases = {
      {{"dup.txt", "Dup.txt", "DUP.TXT"}, "dUp.TxT", "DUP.TXT"},
      {{"DUP.TXT", "dup.txt", "Dup.txt"}, "dUp.TxT", "DUP.TXT"},
      {{"DUP.TXT", "Dup.txt", "dup.txt"}, "dup.txt", "dup.txt"},  // exact beats byte order
      {{"dup.txt", "DUP.TXT"}, "dup.txt", "dup.txt"},            // exact seen first, kept
      {{"other", "DUP.TXTX"}, "dup.txt", ""},
      {{"\x90T\x90"}, "\x82t\x82", ""},
  };
  for (const Case& c : cases) {
    // consider_entry carries its choice from entry to entry in this object, so each case needs a
    // new one.
    NameChoice choice;
    choice.wanted = c.wanted;
    for (const std::string& entry : c.entries) consider_entry(choice, entry);
    // found is checked apart from the text, so that a name left in chosen without a match, or a
    // match without a name, shows up.
    EXPECT_EQ(choice.found, !c.chosen.empty()) << c.wanted;
    EXPECT_EQ(std::string(choice.chosen.view()), c.chosen) << c.wanted;
  }
}

TEST(ListFolder, GivesEveryEntryButTheDotsAndRefusesAMissingFolder) {
  testing::ScratchFolder folder;
  folder.write("Callers.Log", "x");
  folder.write("b", "x");
  std::filesystem::create_directory(folder.file("Sub"));
  std::vector<std::string> names;
  // FolderEntryVisitor is a plain function pointer, so the lambda can capture nothing and reaches
  // the vector through context.
  ASSERT_TRUE(list_folder(folder.path().c_str(), [](void* context, std::string_view entry) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(entry);
  }, &names));
  // The host may list entries in any order. Sorting goes by byte value, which puts "Sub" before
  // "b".
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Callers.Log", "Sub", "b"}));
  EXPECT_FALSE(list_folder(folder.file("missing").c_str(), [](void*, std::string_view) {}, nullptr));
}

TEST(DriveTable, MapsLettersOfEitherCase) {
  auto drives = std::make_unique<DriveTable>();
  EXPECT_FALSE(any_drive_mapped(*drives));
  EXPECT_TRUE(map_drive(*drives, 'c', "/srv/c"));
  EXPECT_EQ(drive_folder(*drives, 'C'), "/srv/c");
  // The same drive in the other case replaces the first folder instead of adding a second mapping.
  EXPECT_TRUE(map_drive(*drives, 'C', "/srv/other"));
  EXPECT_EQ(drive_folder(*drives, 'c'), "/srv/other");
  EXPECT_TRUE(any_drive_mapped(*drives));
  EXPECT_FALSE(map_drive(*drives, '1', "/x"));
  EXPECT_FALSE(map_drive(*drives, 'D', ""));
  // One byte more than a HostPath holds.
  EXPECT_FALSE(map_drive(*drives, 'D', std::string(kHostPathCapacity + 1, 'x')));
  // The two refused mappings of D must have left no trace.
  EXPECT_TRUE(drive_folder(*drives, 'D').empty());
  // C is the only drive mapped by now, so removing it must leave the table empty; the refused
  // letters would show here as well.
  unmap_drive(*drives, 'c');
  EXPECT_FALSE(any_drive_mapped(*drives));
}

// A board's drive C: on disk:  BBS/CALLERS.LOG  BBS/Times.Ans  BBS/dup/{DUP.TXT,Dup.txt,dup.txt}
class DosPathOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path() + "/c";
    std::filesystem::create_directories(root_ + "/BBS/dup");
    for (const char* name : {"BBS/CALLERS.LOG", "BBS/Times.Ans", "BBS/dup/DUP.TXT",
                             "BBS/dup/Dup.txt", "BBS/dup/dup.txt"}) {
      testing::write_file(root_ + "/" + name, "x");
    }
    // A file system that folds case (Windows) keeps one of the three dup names.
    for (const auto& entry : std::filesystem::directory_iterator(root_ + "/BBS/dup")) {
      // The names are read back from the disk, not assumed, so that a test can tell how many of
      // the three files exist and how the survivor is spelt.
      dup_names_.push_back(entry.path().filename().string());
    }
    ASSERT_TRUE(map_drive(*drives_, 'C', root_));
  }

  // Uses EXPECT, as ASSERT cannot be used in a function that returns a value. A failed mapping
  // also returns whatever host holds, so tests of failures ignore the return value.
  std::string map(const std::string& dos_path, DosPathResult expected = DosPathResult::kMapped) {
    HostPath host;
    EXPECT_EQ(map_dos_path(*drives_, dos_path, host), expected) << dos_path;
    return std::string(host.view());
  }

  testing::ScratchFolder scratch_;
  std::string root_;
  std::vector<std::string> dup_names_;
  std::unique_ptr<DriveTable> drives_ = std::make_unique<DriveTable>();
};

TEST_F(DosPathOnDisk, NamesMatchWithoutRegardToCase) {
  struct Case {
    const char* dos_path;
    const char* host;  // below the drive's folder
  };
  // An empty host text means the drive's folder itself, as for "C:" and "C:\". The rows also cover
  // doubled and mixed separators, which count as one, and a trailing separator, which is dropped.
  for (const Case& c : {
           Case{"C:\\BBS\\CALLERS.LOG", "/BBS/CALLERS.LOG"},
           Case{"c:\\bbs\\callers.log", "/BBS/CALLERS.LOG"},
           Case{"C:/Bbs/TIMES.ANS", "/BBS/Times.Ans"},
           Case{"C:\\\\BBS//Callers.Log", "/BBS/CALLERS.LOG"},
           Case{"C:BBS\\CALLERS.LOG", "/BBS/CALLERS.LOG"},
           Case{"C:\\BBS\\NEW.ANS", "/BBS/NEW.ANS"},  // not there yet: kept as written
           Case{"C:\\bbs\\New.Rip", "/BBS/New.Rip"},
           Case{"C:\\BBS\\", "/BBS"},
           Case{"C:", ""},
           Case{"C:\\", ""},
       }) {
    EXPECT_EQ(map(c.dos_path), root_ + c.host);
  }
  // Without this an empty folder would pass into the else branch and fail there for a misleading
  // reason.
  ASSERT_FALSE(dup_names_.empty());
  if (dup_names_.size() == 1) {
    EXPECT_EQ(map("C:\\BBS\\DUP\\dUp.TxT"), root_ + "/BBS/dup/" + dup_names_[0]);
  } else {
    // No entry is spelt dUp.TxT, so the first in byte order is expected; the next check names an
    // entry exactly and expects that one.
    EXPECT_EQ(map("C:\\BBS\\DUP\\dUp.TxT"), root_ + "/BBS/dup/DUP.TXT");
    EXPECT_EQ(map("C:\\BBS\\DUP\\Dup.txt"), root_ + "/BBS/dup/Dup.txt");
  }
}

TEST_F(DosPathOnDisk, DotsStayWithinTheDrive) {
  EXPECT_EQ(map("C:\\.\\BBS\\.\\callers.log"), root_ + "/BBS/CALLERS.LOG");
  EXPECT_EQ(map("C:\\BBS\\DUP\\..\\callers.log"), root_ + "/BBS/CALLERS.LOG");
  // The first ".." returns from BBS to the root and the other two stay there, so BBS is found
  // again from the root.
  EXPECT_EQ(map("C:\\BBS\\..\\..\\..\\BBS\\CALLERS.LOG"), root_ + "/BBS/CALLERS.LOG");
  // The folder beside the drive's folder cannot be reached: ".." at the root stays there.
  testing::write_file(scratch_.path() + "/outside.log", "x");
  // The drive's folder has no outside.log. The expected path therefore names a file that does not
  // exist, which still counts as kMapped because only the last name is missing.
  EXPECT_EQ(map("C:\\..\\outside.log"), root_ + "/outside.log");
  EXPECT_EQ(map("C:\\.."), root_);
}

TEST_F(DosPathOnDisk, DriveFolderWithTrailingSeparatorOrAtTheHostRoot) {
  // The folder already ends in a separator, so the first name must be joined without a second one.
  // Going back up with ".." must give the folder as it was mapped, its final "/" included.
  ASSERT_TRUE(map_drive(*drives_, 'D', root_ + "/"));
  EXPECT_EQ(map("D:\\bbs\\callers.log"), root_ + "/BBS/CALLERS.LOG");
  EXPECT_EQ(map("D:\\bbs\\..\\.."), root_ + "/");
  ASSERT_TRUE(map_drive(*drives_, 'E', "/"));
  // At the host's root the folder is nothing but its separator, and ".." must not remove that.
  EXPECT_EQ(map("E:\\..\\.."), "/");
}

TEST_F(DosPathOnDisk, FailsOnMissingFoldersAndUnmappedDrives) {
  map("C:\\NOPE\\CALLERS.LOG", DosPathResult::kFolderMissing);
  map("C:\\BBS\\CALLERS.LOG\\X", DosPathResult::kFolderMissing);  // a file is no folder
  // The ".." would cancel NEW, but a folder on the way has to exist even when the path leaves it
  // again.
  map("C:\\BBS\\NEW\\..\\CALLERS.LOG", DosPathResult::kFolderMissing);
  map("D:\\BBS\\CALLERS.LOG", DosPathResult::kDriveNotMapped);
  // A colon in second place marks a drive even after a byte that is no letter.
  map("1:\\BBS", DosPathResult::kDriveNotMapped);
  // The fixture leaves current_drive at 0, so a rooted path has no drive to be on, with either
  // separator.
  map("\\BBS\\CALLERS.LOG", DosPathResult::kDriveNotMapped);
  map("/BBS/CALLERS.LOG", DosPathResult::kDriveNotMapped);

  // map_drive accepts a folder that does not exist; the failure comes only when a path is looked
  // up in it.
  ASSERT_TRUE(map_drive(*drives_, 'G', scratch_.path() + "/gone"));
  map("G:\\X", DosPathResult::kFolderMissing);
  map("C:\\" + std::string(kHostPathCapacity, 'n'), DosPathResult::kTooLong);
}

TEST_F(DosPathOnDisk, RelativePathsStartInTheCurrentFolder) {
  // The current folder belongs to the whole process, so it is saved here and put back at the end
  // for the tests that follow.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(root_ + "/BBS");
  EXPECT_EQ(map("callers.log"), "CALLERS.LOG");
  EXPECT_EQ(map("korven.col"), "korven.col");
  // The result is relative too, and the leading "." leaves nothing behind.
  EXPECT_EQ(map(".\\DUP\\dup.TXT"), "dup/DUP.TXT");
  EXPECT_EQ(map("dup\\..\\times.ans"), "Times.Ans");
  // With no earlier name to cancel, ".." is kept in the result and bbs is looked up in the parent
  // folder.
  EXPECT_EQ(map("..\\bbs\\callers.log"), "../BBS/CALLERS.LOG");
  map("nope\\callers.log", DosPathResult::kFolderMissing);
  // Failed EXPECT checks do not leave the test, so this line is reached after them too.
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace korven::platform
