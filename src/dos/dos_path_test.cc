/*
 * Tests the path mapping from its parts up to whole paths. The first tests feed listings by hand
 * to consider_entry and choose_entry, which makes the entry order certain. Then list_folder and
 * the drive table are tried alone. The remaining tests share a fixture that builds a small drive
 * C: in a scratch folder and runs map_dos_path on it. There the order of entries is the host's, so
 * tests with several entries of one name read the folder first and derive the expected entry from
 * that listing.
 */
#include "dos/dos_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace korven::dos {

using platform::kNullDevicePath;
using platform::list_folder;
namespace {

TEST(DosName, FoldsAsciiLettersOnly) {
  EXPECT_TRUE(same_name_ignoring_case("Callers.Log", "CALLERS.LOG"));
  EXPECT_TRUE(same_name_ignoring_case("az", "AZ"));
  // Clearing bit 0x20 without a range check would turn "`" (0x60) into "@" (0x40) and "{" into
  // "[", and so call these equal.
  EXPECT_FALSE(same_name_ignoring_case("@[", "`{"));        // one bit apart, but no letters
  EXPECT_FALSE(same_name_ignoring_case("\x82", "\x90"));    // e and E acute in code page 437
  EXPECT_FALSE(same_name_ignoring_case("LOG", "LOGS"));
}

TEST(DosName, TheEntryShownUnderTheNameIsChosen) {
  struct Case {
    std::vector<std::string> entries;  // in the order the host lists them
    std::string wanted;                // a DOS name
    std::string chosen;                // "" for none
  };
  // An entry can be found only under the name it is shown as. Of three entries written DUP.TXT in
  // different cases, the first keeps the name and the third becomes DUP~2.TXT; DUP.TXTX has a long
  // extension, gets an alias, and so does not answer to DUP.TXT.
  const std::vector<Case> cases = {
      {{"dup.txt", "Dup.txt", "DUP.TXT"}, "DUP.TXT", "dup.txt"},  // the first listed
      {{"dup.txt", "Dup.txt", "DUP.TXT"}, "DUP~2.TXT", "DUP.TXT"},
      {{"LongFileName.txt"}, "LONGFILE.TXT", ""},  // shown as LONGFI~1.TXT only
      {{"LongFileName.txt"}, "LONGFI~1.TXT", "LongFileName.txt"},
      {{"other", "DUP.TXTX"}, "DUP.TXT", ""},
      {{"\x90T\x90"}, "\x82T\x82", ""},
      {{"log", "Log."}, "LOG~1", "Log."},  // a trailing dot's twin
      {{"log", "Log."}, "LOG", "log"},
  };
  for (const Case& c : cases) {
    NameChoice choice;
    choice.wanted.assign(c.wanted);
    // The whole listing goes in before the choice, as both the aliases and the search depend on
    // all entries.
    for (const std::string& entry : c.entries) consider_entry(choice, entry);
    // choose_entry leaves this untouched when it finds nothing, so it stays empty, as the table's
    // "" expects.
    std::string_view chosen;
    EXPECT_EQ(choose_entry(choice, chosen), c.chosen.empty() ? Choice::kNone : Choice::kChosen)
        << c.wanted;
    EXPECT_EQ(std::string(chosen), c.chosen) << c.wanted;
  }
}

// A literal LONGFI~1.TXT and longfilename.TXT, shown as LONGFI~1.TXT too: DOSBox halves its
// sorted list (".", "..", the two twins in listing order, the others), and meets the literal
// one with 0 to 2 and 5 to 7 others, the long one with 3 or 4 (as DOSBox 0.74 does).
TEST(DosName, OfTwinsTheOneDosboxsSearchMeets) {
  for (int others = 0; others <= 7; ++others) {
    NameChoice choice;
    choice.wanted.assign("LONGFI~1.TXT");
    consider_entry(choice, "LONGFI~1.TXT");
    for (int other = 1; other <= others; ++other) {
      consider_entry(choice, "O" + std::to_string(other));
    }
    // Fed last, it still sorts directly behind the literal twin, since entries of one name keep
    // their listing order.
    consider_entry(choice, "longfilename.TXT");
    std::string_view chosen;
    ASSERT_EQ(choose_entry(choice, chosen), Choice::kChosen) << others;
    // With three others the sorted list has seven names, places 0 to 6, and the first middle is 3,
    // the long name. With five it has nine: the middle 4 is O1, then 1 is "..", then 2 is the
    // literal name.
    EXPECT_EQ(chosen, others == 3 || others == 4 ? "longfilename.TXT" : "LONGFI~1.TXT") << others;
  }
  // The sorted list, not the listing: three names after the twins in the list meet the long
  // one, three before them the literal one.
  for (const char* first : {"A", "O"}) {
    NameChoice choice;
    choice.wanted.assign("LONGFI~1.TXT");
    for (const std::string entry : {"LONGFI~1.TXT", "longfilename.TXT"}) {
      consider_entry(choice, entry);
    }
    // With A1 to A3 the twins move to places 5 and 6: the middle 3 is A2, the next is (4 + 6) / 2
    // = 5, the literal name. With O1 to O3 the twins are at 2 and 3, and the first middle meets
    // the long one.
    for (int other = 1; other <= 3; ++other) consider_entry(choice, first + std::to_string(other));
    std::string_view chosen;
    ASSERT_EQ(choose_entry(choice, chosen), Choice::kChosen);
    EXPECT_EQ(chosen, first == std::string("O") ? "longfilename.TXT" : "LONGFI~1.TXT") << first;
  }
}

TEST(DosName, TwinsInAFolderTooLargeToSortAreAmbiguous) {
  auto choice = std::make_unique<NameChoice>();
  choice->wanted.assign("LONGFI~1.TXT");
  consider_entry(*choice, "LONGFI~1.TXT");
  // Together with the literal name this feeds one entry more than FolderNames remembers.
  for (std::size_t other = 0; other < FolderNames::kMaxRemembered; ++other) {
    consider_entry(*choice, "O" + std::to_string(other));
  }
  std::string_view chosen;
  EXPECT_EQ(choose_entry(*choice, chosen), Choice::kChosen);  // one of the name: no question
  consider_entry(*choice, "longfilename.TXT");
  // Now there are two of the name, and without every entry's name the search through the sorted
  // list cannot be followed.
  EXPECT_EQ(choose_entry(*choice, chosen), Choice::kAmbiguous);
}

TEST(ListFolder, GivesEveryEntryButTheDotsAndRefusesAMissingFolder) {
  testing::ScratchFolder folder;
  folder.write("Callers.Log", "x");
  folder.write("b", "x");
  std::filesystem::create_directory(folder.file("Sub"));
  std::vector<std::string> names;
  // A lambda without captures converts to the plain function pointer list_folder takes, so the
  // vector travels through the context pointer.
  ASSERT_TRUE(list_folder(folder.path().c_str(), [](void* context, std::string_view entry) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(entry);
  }, &names));
  // The host may list entries in any order. Sorted by bytes, upper case comes before lower, so
  // "Sub" stands before "b".
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Callers.Log", "Sub", "b"}));
  EXPECT_FALSE(list_folder(folder.file("missing").c_str(), [](void*, std::string_view) {}, nullptr));
}

bool any_drive_mapped(const DriveTable& drives) {
  // An empty folder is how the table marks a drive that is not mapped.
  return std::any_of(drives.folders.begin(), drives.folders.end(),
                     [](const HostPath& folder) { return !folder.empty(); });
}

TEST(DriveTable, MapsLettersOfEitherCase) {
  auto drives = std::make_unique<DriveTable>();
  EXPECT_FALSE(any_drive_mapped(*drives));
  EXPECT_TRUE(map_drive(*drives, 'c', "/srv/c"));
  EXPECT_EQ(drive_folder(*drives, 'C'), "/srv/c");
  // Either case reaches the same slot, so this replaces the mapping made with 'c' and does not add
  // a second.
  EXPECT_TRUE(map_drive(*drives, 'C', "/srv/other"));
  EXPECT_EQ(drive_folder(*drives, 'c'), "/srv/other");
  EXPECT_TRUE(any_drive_mapped(*drives));
  EXPECT_FALSE(map_drive(*drives, '1', "/x"));
  EXPECT_FALSE(map_drive(*drives, 'D', ""));
  // One byte more than a HostPath holds, the shortest folder refused for its length.
  EXPECT_FALSE(map_drive(*drives, 'D', std::string(kHostPathCapacity + 1, 'x')));
  // The refused calls above must have left D: as it was.
  EXPECT_TRUE(drive_folder(*drives, 'D').empty());
  unmap_drive(*drives, 'c');
  EXPECT_FALSE(any_drive_mapped(*drives));
}

// A board's drive C: on disk:  BBS/CALLERS.LOG  BBS/Times.Ans  BBS/dup/{DUP.TXT,Dup.txt,dup.txt}
class DosPathOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The drive is a folder inside the scratch folder, which leaves room beside it for a file that
    // DOS paths must not reach.
    root_ = scratch_.path() + "/c";
    std::filesystem::create_directories(root_ + "/BBS/dup");
    for (const char* name : {"BBS/CALLERS.LOG", "BBS/Times.Ans", "BBS/dup/DUP.TXT",
                             "BBS/dup/Dup.txt", "BBS/dup/dup.txt"}) {
      testing::write_file(root_ + "/" + name, "x");
    }
    // A file system that folds case (Windows) keeps one of the three dup names.
    for (const auto& entry : std::filesystem::directory_iterator(root_ + "/BBS/dup")) {
      // The names are kept in the iterator's order, which the tests take to be the order
      // list_folder gives; the first is then DUP.TXT to DOS.
      dup_names_.push_back(entry.path().filename().string());
    }
    ASSERT_TRUE(map_drive(*drives_, 'C', root_));
  }

  // Maps one path on the fixture's drives and checks the result code. On an expected failure the
  // returned text is the part mapped so far, which the callers here ignore.
  std::string map(const std::string& dos_path, DosPathResult expected = DosPathResult::kMapped) {
    HostPath host;
    EXPECT_EQ(map_dos_path(*drives_, dos_path, host), expected) << dos_path;
    return std::string(host.view());
  }

  testing::ScratchFolder scratch_;
  std::string root_;
  std::vector<std::string> dup_names_;
  // The table holds 26 host paths of 4095 bytes each, over 100 KB, so it is kept on the heap.
  std::unique_ptr<DriveTable> drives_ = std::make_unique<DriveTable>();
};

TEST_F(DosPathOnDisk, NamesMatchWithoutRegardToCase) {
  struct Case {
    const char* dos_path;
    const char* host;  // below the drive's folder
  };
  // Entries that exist come back in the host's spelling, a missing last name in upper case and cut
  // to 8.3: LongFileName.Text gives LONGFILE.TEX. "C:BBS" works like "C:\BBS" because the drive's
  // current folder is still its root.
  for (const Case& c : {
           Case{"C:\\BBS\\CALLERS.LOG", "/BBS/CALLERS.LOG"},
           Case{"c:\\bbs\\callers.log", "/BBS/CALLERS.LOG"},
           Case{"C:/Bbs/TIMES.ANS", "/BBS/Times.Ans"},
           Case{"C:\\\\BBS//Callers.Log", "/BBS/CALLERS.LOG"},
           Case{"C:BBS\\CALLERS.LOG", "/BBS/CALLERS.LOG"},
           Case{"C:\\BBS\\NEW.ANS", "/BBS/NEW.ANS"},  // not there yet: its DOS name
           Case{"C:\\bbs\\New.Rip", "/BBS/NEW.RIP"},
           Case{"C:\\bbs\\LongFileName.Text", "/BBS/LONGFILE.TEX"},
           Case{"C:\\BBS\\", "/BBS"},
           Case{"C:", ""},
           Case{"C:\\", ""},
       }) {
    EXPECT_EQ(map(c.dos_path), root_ + c.host);
  }
  ASSERT_FALSE(dup_names_.empty());
  // The first the host lists is DUP.TXT to DOS, the others DUP~1.TXT and DUP~2.TXT.
  EXPECT_EQ(map("C:\\BBS\\DUP\\dUp.TxT"), root_ + "/BBS/dup/" + dup_names_[0]);
  EXPECT_EQ(map("C:\\BBS\\DUP\\Dup.txt"), root_ + "/BBS/dup/" + dup_names_[0]);
  // Fewer than three names are left where the file system folds case, and then no entry is shown
  // as DUP~2.TXT.
  if (dup_names_.size() == 3) {
    EXPECT_EQ(map("C:\\BBS\\DUP\\DUP~2.TXT"), root_ + "/BBS/dup/" + dup_names_[2]);
  }
}

TEST_F(DosPathOnDisk, DotsStayWithinTheDrive) {
  EXPECT_EQ(map("C:\\.\\BBS\\.\\callers.log"), root_ + "/BBS/CALLERS.LOG");
  EXPECT_EQ(map("C:\\BBS\\DUP\\..\\callers.log"), root_ + "/BBS/CALLERS.LOG");
  // The first ".." drops BBS; the other two find the drive's root and change nothing.
  EXPECT_EQ(map("C:\\BBS\\..\\..\\..\\BBS\\CALLERS.LOG"), root_ + "/BBS/CALLERS.LOG");
  // The folder beside the drive's folder cannot be reached: ".." at the root stays there.
  testing::write_file(scratch_.path() + "/outside.log", "x");
  // The upper case shows that the outside file was not found: the name is taken as a new one in
  // the drive's folder.
  EXPECT_EQ(map("C:\\..\\outside.log"), root_ + "/OUTSIDE.LOG");
  EXPECT_EQ(map("C:\\.."), root_);
}

TEST_F(DosPathOnDisk, DriveFolderWithTrailingSeparatorOrAtTheHostRoot) {
  ASSERT_TRUE(map_drive(*drives_, 'D', root_ + "/"));
  EXPECT_EQ(map("D:\\bbs\\callers.log"), root_ + "/BBS/CALLERS.LOG");
  // Both names are dropped again, so nothing is appended and the folder comes back as mapped, with
  // its slash.
  EXPECT_EQ(map("D:\\bbs\\..\\.."), root_ + "/");
  ASSERT_TRUE(map_drive(*drives_, 'E', "/"));
  // The host's root already ends in a separator and is returned as it stands.
  EXPECT_EQ(map("E:\\..\\.."), "/");
}

TEST_F(DosPathOnDisk, FailsOnMissingFoldersAndUnmappedDrives) {
  map("C:\\NOPE\\CALLERS.LOG", DosPathResult::kFolderMissing);
  map("C:\\BBS\\CALLERS.LOG\\X", DosPathResult::kFolderMissing);  // a file is no folder
  map("C:\\BBS\\CALLERS.LOG\\NUL", DosPathResult::kFolderMissing);  // no device below a file
  map("C:\\NOPE\\CON", DosPathResult::kFolderMissing);
  map("D:\\BBS\\CALLERS.LOG", DosPathResult::kDriveNotMapped);
  // The byte before the colon is read as a drive, so this fails as an unmapped drive.
  map("1:\\BBS", DosPathResult::kDriveNotMapped);
  map("\\BBS\\CALLERS.LOG", DosPathResult::kDriveNotMapped);  // no current drive
  map("/BBS/CALLERS.LOG", DosPathResult::kDriveNotMapped);
  // In "A:B" the colon stands inside a name, not second in the path, so it is a refused byte and
  // no drive.
  for (const char* name : {"TIMES.ANS.", "A.B.C", "X[1].ANS", "*.ANS", "A?", "NEW\x01.ANS", "A:B",
                           "A;B", "A\"B"}) {
    map(std::string("C:\\BBS\\") + name, DosPathResult::kNotDosName);
  }
  map(" C:\\BBS\\CALLERS.LOG", DosPathResult::kNotDosName);  // a blank first
  map("", DosPathResult::kNotDosName);
  // Bytes 0x80-0xFF, even where the host has the name; but five DOSBox keeps.
  testing::write_file(root_ + "/BBS/\xe9.TXT", "x");
  testing::write_file(root_ + "/BBS/\xe5.txt", "x");
  for (const char* path : {"C:\\BBS\\\xe9.TXT", "C:\\BBS\\CAF\x82.ANS", "C:\\\x9d\\X", "\x80"}) {
    map(path, DosPathResult::kHighByte);
  }
  // The lower-case ending comes from the file on disk, so the entry was found and not merely
  // named.
  EXPECT_EQ(map("C:\\BBS\\\xe5.TXT"), root_ + "/BBS/\xe5.txt");
  // No such file exists; the four bytes come back unfolded as a new name.
  EXPECT_EQ(map("C:\\BBS\\\xa0\xbd\xf6\xff"), root_ + "/BBS/\xa0\xbd\xf6\xff");

  // map_drive accepts a folder that does not exist; the failure shows when the folder is listed.
  ASSERT_TRUE(map_drive(*drives_, 'G', scratch_.path() + "/gone"));
  map("G:\\X", DosPathResult::kFolderMissing);
  std::string climb;
  while (climb.size() <= kHostPathCapacity) climb += "..\\";
  // The loop stops at 1366 times three bytes, 4098, so the text is already longer than the 4095
  // that make_dos_path takes, and it fails before any climbing on the host.
  map(climb + "x", DosPathResult::kTooLong);
}

TEST_F(DosPathOnDisk, BlanksAreDroppedAndDotsAreText) {
  struct Case {
    const char* dos_path;
    const char* host;  // below the drive's folder
  };
  // Dots are resolved before any folder is listed, so neither the missing NEW nor the file
  // CALLERS.LOG matters when ".." follows it. In ". ." the blank is dropped first, which leaves
  // "..", one step up from BBS to the root.
  for (const Case& c : {
           Case{"C:\\BBS\\CALLERS.LOG ", "/BBS/CALLERS.LOG"},
           Case{"C:\\ BBS \\ Times .Ans", "/BBS/Times.Ans"},
           Case{"C:\\BBS\\MY FILE.TXT", "/BBS/MYFILE.TXT"},
           Case{"C:\\BBS\\NEW\\..\\CALLERS.LOG", "/BBS/CALLERS.LOG"},  // NEW is not looked at
           Case{"C:\\BBS\\CALLERS.LOG\\..\\TIMES.ANS", "/BBS/Times.Ans"},
           Case{"C:\\BBS\\DUP\\...\\BBS\\CALLERS.LOG", "/BBS/CALLERS.LOG"},  // two up
           Case{"C:\\BBS\\. .\\BBS\\CALLERS.LOG", "/BBS/CALLERS.LOG"},
       }) {
    EXPECT_EQ(map(c.dos_path), root_ + c.host) << c.dos_path;
  }
}

TEST_F(DosPathOnDisk, EachDrivesCurrentFolder) {
  // Stored as make_dos_path expects it: without the drive and without a leading "\".
  drives_->current_folders[drive_index('C')].assign("BBS\\DUP");
  drives_->current_drive = 'C';
  EXPECT_EQ(map("C:dup.txt"), root_ + "/BBS/dup/" + dup_names_[0]);
  EXPECT_EQ(map("c:..\\CALLERS.LOG"), root_ + "/BBS/CALLERS.LOG");
  // The current folder is two names deep, so the first two ".." reach the root and the other two
  // stay there.
  EXPECT_EQ(map("C:..\\..\\..\\..\\BBS"), root_ + "/BBS");
  EXPECT_EQ(map("C:"), root_ + "/BBS/dup");
  EXPECT_EQ(map("C:\\BBS\\CALLERS.LOG"), root_ + "/BBS/CALLERS.LOG");  // rooted: from the root
  EXPECT_EQ(map("\\BBS\\CALLERS.LOG"), root_ + "/BBS/CALLERS.LOG");
  // Mapping a drive again puts it at its root.
  ASSERT_TRUE(map_drive(*drives_, 'C', root_));
  // Were BBS\DUP still the current folder, the result would be a new name BBS below it.
  EXPECT_EQ(map("C:BBS"), root_ + "/BBS");
}

TEST_F(DosPathOnDisk, RelativePathsStartInTheCurrentFolder) {
  // The current folder belongs to the whole process, so it is put back at the end for the tests
  // that run after this one.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(root_ + "/BBS");
  // A relative path gives a relative result, with no folder put before it.
  EXPECT_EQ(map("callers.log"), "CALLERS.LOG");
  EXPECT_EQ(map("korven.col"), "KORVEN.COL");
  EXPECT_EQ(map(".\\DUP\\dup.TXT"), "dup/DUP.TXT");
  EXPECT_EQ(map("dup\\..\\times.ans"), "Times.Ans");
  EXPECT_EQ(map("..\\bbs\\callers.log"), "../BBS/CALLERS.LOG");
  EXPECT_EQ(map("nope\\..\\callers.log"), "CALLERS.LOG");
  map("nope\\callers.log", DosPathResult::kFolderMissing);
  // ".." stops at the drive's folder, DOS's root; "..." is two up.
  EXPECT_EQ(map("..\\..\\..\\bbs\\callers.log"), "../BBS/CALLERS.LOG");
  EXPECT_EQ(map("...\\bbs"), "../BBS");
  std::filesystem::current_path(root_ + "/BBS/dup");
  // "..." counts two climbs and ".." one more. From BBS/dup two of them reach the drive's folder
  // and the third is not taken.
  EXPECT_EQ(map("...\\..\\BBS\\TIMES.ANS"), "../../BBS/Times.Ans");
  std::filesystem::current_path(before);
}

TEST_F(DosPathOnDisk, RootedPathsWithoutADriveAreOnTheCurrentDrive) {
  drives_->current_drive = 'C';
  EXPECT_EQ(map("\\BBS\\CALLERS.LOG"), root_ + "/BBS/CALLERS.LOG");
  // A leading "/" makes a path rooted just as "\" does.
  EXPECT_EQ(map("/bbs/../bbs/times.ans"), root_ + "/BBS/Times.Ans");
}

TEST_F(DosPathOnDisk, DevicesInAnyFolderWithAnyExtension) {
  for (const char* path : {"C:\\NUL", "C:\\BBS\\nul.ans"}) {
    EXPECT_EQ(map(path), kNullDevicePath) << path;
  }
  for (const char* path : {"C:\\CON", "C:\\BBS\\aux.txt", "C:\\PRN.ANS", "C:\\LPT1",
                           "C:\\COM1.RIP", "C:\\BBS\\COM2"}) {
    map(path, DosPathResult::kDevice);
  }
  // With the default settings these are ordinary names: COM3 and COM4 are off, and CONS is not
  // CON, as the whole name before the dot must match. None exists on disk, so each comes back as a
  // new name.
  for (const char* name : {"COM3", "COM4", "LPT2", "LPT3", "CLOCK$", "NULL", "CONS.ANS"}) {
    EXPECT_EQ(map(std::string("C:\\BBS\\") + name), root_ + "/BBS/" + name) << name;
  }
  // Index 2 is COM3, which now counts as a device with an extension too.
  drives_->devices.serial[2] = true;
  map("C:\\COM3.ANS", DosPathResult::kDevice);
  map("C:\\EMMXXXX0", DosPathResult::kDevice);
  // AUX is COM1: a plain file while serial port 1 is disabled.
  drives_->devices.serial[0] = false;
  drives_->devices.ems = false;
  for (const char* name : {"AUX", "aux.ans", "COM1", "EMMXXXX0"}) {
    // The other names are in upper case already; aux.ans alone is changed by the mapping.
    EXPECT_EQ(map(std::string("C:\\BBS\\") + name), root_ + "/BBS/" +
              std::string(name == std::string("aux.ans") ? "AUX.ANS" : name)) << name;
  }
}

TEST_F(DosPathOnDisk, ATrailingDotsTwinByItsAlias) {
  std::filesystem::create_directory(root_ + "/L");
  testing::write_file(root_ + "/L/log", "x");
  testing::write_file(root_ + "/L/Log.", "x");
  std::vector<std::string> listed;
  for (const auto& entry : std::filesystem::directory_iterator(root_ + "/L")) {
    listed.push_back(entry.path().filename().string());
  }
  // Windows drops a trailing dot when it creates a file, so both writes may have gone to one file
  // and there is no twin to test.
  if (listed.size() < 2) GTEST_SKIP() << "the file system takes log and Log. for one file";
  // The second listed is LOG~1, the first LOG.
  EXPECT_EQ(map("C:\\L\\LOG~1"), root_ + "/L/" + listed[1]);
  // The written name loses its trailing dot and becomes LOG, the name of the first entry listed,
  // whichever of the two files that is.
  EXPECT_EQ(map("C:\\L\\LOG."), root_ + "/L/" + listed[0]);
}

}  // namespace
}  // namespace korven::dos
