// The Windows side of bulletin files, file identity and raw descriptors, on the disk.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, whose declarations it uses.
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commit/bulletin_transaction.h"
#include "platform/bulletin_file.h"
#include "platform/file_descriptor.h"
#include "platform/file_identity.h"
#include "platform/out_stream.h"
#include "platform/text_input.h"
#include "tests/support/program_run.h"

namespace korven::commit {
namespace {

using namespace korven::platform;

// Runs bulletin files, file identity and raw descriptors against real files in a scratch folder. A
// bulletin goes through creation, writing by descriptor or stream, finishing and then the commit,
// and until the commit its target must keep the old content. After that the tests compare file
// contents and sorted folder listings, so that a leftover temporary or backup shows as an extra
// name. Failures are provoked from outside, by open handles, byte locks and access lists, and must
// be lifted before the files are read back. The identity and text mode tests at the end need no
// commit.
std::vector<std::string> entries_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Creates, writes and finishes a bulletin at path.
void write_bulletin(BulletinFile& file, const std::string& path, const std::string& bytes,
                    std::span<const BulletinFile* const> earlier = {}) {
  BulletinRefusal refusal{};
  // A failed ASSERT in this helper returns from the helper alone; the calling test is marked as
  // failed but runs on.
  ASSERT_TRUE(create_bulletin_file(file, path.c_str(), {}, earlier, refusal)) << path;
  ASSERT_EQ(file.kind, BulletinKind::kFile) << path;
  // The bytes go straight to the descriptor with no OutStream between, so a test can expect them
  // on the disk exactly as given, LF and 0x1A included.
  ASSERT_TRUE(write_to_descriptor(file.fd, bytes));
  ASSERT_TRUE(finish_bulletin_file(file));
}

TEST(WindowsBulletinFile, ReplacesAnOldFileKeepingItsAttributesAndLeavesNothingElse) {
  const testing::ScratchFolder folder;
  folder.write("T.ANS", "old");
  const std::wstring wide = std::filesystem::path(folder.file("T.ANS")).wstring();
  // A newly created file is not hidden, so finding the hidden attribute after the commit shows
  // that it was carried over from the old file.
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  BulletinFile file;
  write_bulletin(file, backslashed(folder.file("T.ANS")), "new\n\x1a");
  EXPECT_EQ(folder.read("T.ANS"), "old") << "replaced before the commit";
  BulletinFile* files[] = {&file};
  // 99 is no index of a bulletin: a commit that succeeds must leave the variable as it was.
  std::size_t failed = 99;
  ASSERT_TRUE(commit_bulletin_files(files, failed));
  EXPECT_EQ(failed, 99u);
  EXPECT_EQ(folder.read("T.ANS"), "new\n\x1a");
  EXPECT_NE(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(entries_in(folder.path()), std::vector<std::string>{"T.ANS"});
  discard_bulletin_file(file);
}

// Three bulletins, of which one cannot be put in place: every one keeps its old content (or
// stays missing), and no temporary or backup is left.
TEST(WindowsBulletinFile, CommitIsAllOrNothing) {
  // With A.ANS, B.TXT and C.RIP in that order, a failure at index 0 comes before the others' turn,
  // while one at index 1 or 2 has bulletins ahead of it that must end up with their old content
  // too.
  struct Case {
    const char* name;
    std::size_t failing;   // index of the bulletin that cannot be put in place
    bool failing_is_new;   // it did not exist: a file appears at its name before the commit
  };
  for (const Case& c :
       {Case{"first, held open", 0, false}, Case{"last, held open", 2, false},
        Case{"middle, new, and another program holds a file made at its name", 1, true}}) {
    SCOPED_TRACE(c.name);
    const testing::ScratchFolder folder;
    const std::vector<std::string> names = {"A.ANS", "B.TXT", "C.RIP"};
    for (std::size_t index = 0; index < names.size(); ++index) {
      // In the last case B.TXT is left out here, so its bulletin is opened for a new name; the
      // file that then appears there is written after all three bulletins are finished.
      if (!(c.failing_is_new && index == c.failing)) folder.write(names[index], "old " + names[index]);
    }
    std::array<BulletinFile, 3> files;
    std::vector<const BulletinFile*> earlier;
    for (std::size_t index = 0; index < names.size(); ++index) {
      write_bulletin(files[index], folder.file(names[index]), "new " + names[index], earlier);
      earlier.push_back(&files[index]);
    }
    const std::wstring failing = std::filesystem::path(folder.file(names[c.failing])).wstring();
    // A file at a new bulletin's name is replaced as an old one: it fails here only held.
    if (c.failing_is_new) folder.write(names[c.failing], "someone else's");
    // Held without any sharing, as another program may hold a bulletin being shown.
    HANDLE holder =
        CreateFileW(failing.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    BulletinFile* order[] = {&files[0], &files[1], &files[2]};
    std::size_t failed = 99;
    // Not waited for: BusyBulletin shows the wait.
    CommitOptions no_wait;
    no_wait.busy_wait_ms = 0;
    EXPECT_FALSE(commit_bulletin_files(order, failed, disk_bulletin_steps(), no_wait));
    EXPECT_EQ(failed, c.failing);
    // The holder shares nothing, so the reads below would fail while it is open.
    CloseHandle(holder);
    for (std::size_t index = 0; index < names.size(); ++index) {
      // In the case of the new middle bulletin, B.TXT must still hold "someone else's", while
      // A.ANS and C.RIP hold "old A.ANS" and "old C.RIP".
      const std::string expected = index == c.failing && c.failing_is_new ? "someone else's"
                                                                          : "old " + names[index];
      EXPECT_EQ(folder.read(names[index]), expected) << names[index];
      discard_bulletin_file(files[index]);
    }
    // The names are listed in sorted order above, so they compare directly with the sorted
    // listing.
    EXPECT_EQ(entries_in(folder.path()), names);
  }
}

// One row of the refusal table: the path is tried as a bulletin and must be refused for this
// reason; the name just labels a failure.
struct Refused {
  const char* name;
  std::string path;  // relative to the scratch folder
  BulletinRefusal reason;
};

// Beside the callers log (held), KORVEN.CFG (guarded, there), korven.col (guarded, not there),
// a new EARLIER.TXT and an existing OLD.TXT opened before, READONLY.TXT and a folder.
std::vector<Refused> refusals() {
  // Rows for one file differ in case, separators, dot parts or a trailing dot, since Windows leads
  // all these spellings to the same file. The stream rows expect kCannotCreate, not kOwnFile,
  // although the name before the colon is guarded; ::$DATA is the file's own unnamed stream, so
  // opening it for writing would create the colour file itself.
  return {
      {"missing folder", "missing\\T.TXT", BulletinRefusal::kCannotCreate},
      {"a folder", "folder", BulletinRefusal::kCannotCreate},
      {"empty name", "folder\\", BulletinRefusal::kCannotCreate},
      {"read-only file", "READONLY.TXT", BulletinRefusal::kReadOnly},
      {"the held callers log", "callers.log", BulletinRefusal::kOwnFile},
      {"a new earlier bulletin in other case", "earlier.txt", BulletinRefusal::kOwnFile},
      {"a new earlier bulletin through ..", "folder\\..\\EARLIER.TXT", BulletinRefusal::kOwnFile},
      {"an existing earlier bulletin with / and .", "./folder/../old.TXT",
       BulletinRefusal::kOwnFile},
      {"the settings file in other case", "korven.cfg", BulletinRefusal::kOwnFile},
      {"the settings file through ..", "folder\\..\\Korven.Cfg", BulletinRefusal::kOwnFile},
      {"a colour file not there yet", "KORVEN.COL", BulletinRefusal::kOwnFile},
      {"a colour file not there yet, through / and ..", "folder/../Korven.Col",
       BulletinRefusal::kOwnFile},
      {"a colour file not there yet, with the trailing dot the system drops", "KORVEN.COL.",
       BulletinRefusal::kOwnFile},
      {"a stream of the settings file", "KORVEN.CFG:extra", BulletinRefusal::kCannotCreate},
      {"a stream of a colour file not there yet", "korven.col::$DATA",
       BulletinRefusal::kCannotCreate},
  };
}

TEST(WindowsBulletinFile, EveryRefusalGivesItsReasonAndCreatesNothing) {
  const testing::ScratchFolder folder;
  std::filesystem::create_directory(folder.file("folder"));
  folder.write("CALLERS.LOG", "log");
  folder.write("READONLY.TXT", "old");
  ASSERT_TRUE(SetFileAttributesW(std::filesystem::path(folder.file("READONLY.TXT")).c_str(),
                                 FILE_ATTRIBUTE_READONLY));
  const std::vector<FileIdentity> held_files = {
      identity_of_path(folder.file("CALLERS.LOG").c_str())};
  // Without a known identity the callers log could not be recognised, and its row would fail for a
  // reason that has nothing to do with the check.
  ASSERT_TRUE(held_files[0].known);
  // The settings file is there, the colour file not yet; each is guarded by its path, spelled
  // otherwise than the bulletins below name it.
  folder.write("KORVEN.CFG", "settings");
  const std::string settings_path = folder.file("KORVEN.CFG");
  const std::string colour_path = backslashed(folder.file("korven.col"));
  const char* const guarded_paths[] = {settings_path.c_str(), colour_path.c_str()};
  const GuardedFiles held{held_files, guarded_paths};
  BulletinFile earlier;
  // Finished but never committed, so the rows naming EARLIER.TXT test a bulletin that is still
  // pending.
  write_bulletin(earlier, folder.file("EARLIER.TXT"), "x");
  folder.write("OLD.TXT", "old");
  BulletinFile earlier_existing;
  BulletinRefusal refusal{};
  ASSERT_TRUE(create_bulletin_file(earlier_existing, folder.file("OLD.TXT").c_str(), held, {},
                                   refusal));
  // True only when both links were made, as the second is not tried after the first fails. They
  // are made before the listing is taken and so belong to the expected entries.
  const bool linked =
      CreateHardLinkW(std::filesystem::path(folder.file("old-link.txt")).c_str(),
                      std::filesystem::path(folder.file("OLD.TXT")).c_str(), nullptr) &&
      CreateHardLinkW(std::filesystem::path(folder.file("cfg-link.txt")).c_str(),
                      std::filesystem::path(folder.file("KORVEN.CFG")).c_str(), nullptr);
  const std::vector<const BulletinFile*> earlier_files = {&earlier, &earlier_existing};
  // Taken with both earlier bulletins open, so whatever they keep in the folder is on both sides
  // of the later comparisons.
  const std::vector<std::string> entries = entries_in(folder.path());

  std::vector<Refused> cases = refusals();
  if (linked) {
    cases.push_back(
        {"a hard link to an earlier bulletin", "old-link.txt", BulletinRefusal::kOwnFile});
    cases.push_back(
        {"a hard link to the settings file", "cfg-link.txt", BulletinRefusal::kOwnFile});
  } else {
    // Marks the test as failed but does not leave it: the remaining rows still run.
    ADD_FAILURE() << "no hard link could be made here, that case is not tested";
  }
  for (const Refused& c : cases) {
    // Starts from a reason other than the expected one, so that a refusal which sets none shows: a
    // kOwnFile row starts at kCannotCreate, a kReadOnly row at kOwnFile.
    refusal = c.reason == BulletinRefusal::kOwnFile ? BulletinRefusal::kCannotCreate
                                                 : BulletinRefusal::kOwnFile;
    BulletinFile file;
    const std::string path = backslashed(folder.path()) + "\\" + c.path;
    EXPECT_FALSE(create_bulletin_file(file, path.c_str(), held, earlier_files, refusal)) << c.name;
    EXPECT_EQ(refusal, c.reason) << c.name;
    // A refused bulletin holds no descriptor, so this loop has nothing to discard.
    EXPECT_EQ(file.fd, -1) << c.name;
  }
  EXPECT_EQ(entries_in(folder.path()), entries);
  // Names that only look like the guarded ones are bulletins like any other.
  for (const char* name : {"KORVEN.COLS", "KORVEN.CO", "folder\\KORVEN.CFG"}) {
    // One name is a letter longer than the guarded one and one a letter shorter, which a
    // comparison by prefix would get wrong; the third has a guarded name in another folder, which
    // a comparison of the last component alone would get wrong.
    BulletinFile file;
    const std::string path = backslashed(folder.path()) + "\\" + name;
    EXPECT_TRUE(create_bulletin_file(file, path.c_str(), held, earlier_files, refusal)) << name;
    EXPECT_EQ(file.kind, BulletinKind::kFile) << name;
    discard_bulletin_file(file);
  }
  EXPECT_EQ(entries_in(folder.path()), entries);
  discard_bulletin_file(earlier);
  discard_bulletin_file(earlier_existing);
  // DeleteFileW refuses a read-only file, so the attribute is cleared before the scratch folder
  // goes.
  SetFileAttributesW(std::filesystem::path(folder.file("READONLY.TXT")).c_str(),
                     FILE_ATTRIBUTE_NORMAL);
}

// Gives a file or folder the access list of an SDDL text.
bool set_access(const std::wstring& path, const wchar_t* sddl) {
  // The conversion allocates the descriptor, which has to be released with LocalFree; when it
  // fails there is nothing to release.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return false;
  }
  // Replaces the access list alone; owner and group stay as they are.
  const bool set = SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor);
  LocalFree(descriptor);
  return set;
}

// A folder whose access list lets no file be added, an existing bulletin in it that may be
// written: it is written over at the commit, and when the commit fails the bulletins put in
// place before it are taken back and it keeps its old content.
TEST(WindowsBulletinFile, ABulletinInAFolderThatTakesNoNewFileIsWrittenOver) {
  const testing::ScratchFolder folder;
  std::filesystem::create_directory(folder.file("locked"));
  folder.write("locked/T.TXT", "old bulletin");
  folder.write("OTHER.TXT", "old other");
  const std::wstring locked = std::filesystem::path(backslashed(folder.file("locked"))).wstring();
  // P shuts out entries inherited from the parent. The first entry denies everyone the right 0x2,
  // which on a folder is adding a file; it has no inheritance flags, so it does not pass to T.TXT.
  // The second allows everyone full access and is inheritable. The denial stands first because
  // entries are checked in order.
  ASSERT_TRUE(set_access(locked, L"D:P(D;;0x2;;;WD)(A;OICI;FA;;;WD)"));
  const std::wstring probe = locked + L"\\probe";
  // Tries the access list out instead of assuming that it holds: where a file can still be added,
  // the bulletin would not have to be written in place.
  const HANDLE added = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (added != INVALID_HANDLE_VALUE) {
    CloseHandle(added);
    DeleteFileW(probe.c_str());
    GTEST_SKIP() << "this machine adds a file to a folder whose access list denies it (wine "
                    "keeps no access lists, an administrator may): writing in place not tested";
  }
  // The failing round has to come first: it must leave the old contents, which the second round
  // then starts from.
  for (const bool commit_fails : {true, false}) {
    SCOPED_TRACE(commit_fails ? "the commit fails" : "the commit succeeds");
    const auto other = std::make_unique<BulletinFile>();
    const auto in_place = std::make_unique<BulletinFile>();
    write_bulletin(*other, folder.file("OTHER.TXT"), "new other");
    BulletinRefusal refusal{};
    ASSERT_TRUE(create_bulletin_file(*in_place, folder.file("locked/T.TXT").c_str(), {}, {},
                                     refusal));
    // write_bulletin insists on kFile, so the steps for this bulletin are spelled out here.
    ASSERT_EQ(in_place->kind, BulletinKind::kInPlace);
    const auto stream = std::make_unique<OutStream>();
    attach_bulletin_stream(*in_place, *stream);
    // Goes through an OutStream, unlike the other bulletin: the LF reaches the disk as CR LF,
    // hence "new bulletin\r\n" below.
    write_text(*stream, "new bulletin\n");
    ASSERT_TRUE(flush_out_stream(*stream));
    ASSERT_TRUE(finish_bulletin_file(*in_place));
    EXPECT_EQ(folder.read("locked/T.TXT"), "old bulletin") << "written before the commit";
    // Another program's lock on the whole file makes the write over it fail.
    HANDLE reader = INVALID_HANDLE_VALUE;
    // Zeroed, so the locked range starts at byte 0; the unlock must name the same offset and
    // length.
    OVERLAPPED whole{};
    if (commit_fails) {
      // Sharing reads and writes lets a writer have the file open at the same time, so the lock is
      // what stops the commit. Windows enforces such a lock on writes through other handles, even
      // within one process.
      reader = CreateFileW((locked + L"\\T.TXT").c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(reader, INVALID_HANDLE_VALUE);
      ASSERT_TRUE(LockFileEx(reader, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                             MAXDWORD, MAXDWORD, &whole));
    }
    // The bulletin written in place has index 0, the value expected in failed when the lock stops
    // it.
    BulletinFile* files[] = {in_place.get(), other.get()};
    std::size_t failed = 99;
    EXPECT_EQ(commit_bulletin_files(files, failed), !commit_fails);
    // The lock has to go before the contents are checked, since it would also stop reads through
    // another handle.
    if (reader != INVALID_HANDLE_VALUE) {
      UnlockFileEx(reader, 0, MAXDWORD, MAXDWORD, &whole);
      CloseHandle(reader);
    }
    EXPECT_EQ(failed, commit_fails ? 0u : 99u);
    EXPECT_EQ(folder.read("locked/T.TXT"), commit_fails ? "old bulletin" : "new bulletin\r\n");
    EXPECT_EQ(folder.read("OTHER.TXT"), commit_fails ? "old other" : "new other");
    // Discarding follows the commit in both rounds; the listings after it show that a bulletin
    // already in place is not removed.
    discard_bulletin_file(*other);
    discard_bulletin_file(*in_place);
    EXPECT_EQ(entries_in(folder.file("locked")), std::vector<std::string>{"T.TXT"});
    // Capitals sort before small letters, so OTHER.TXT precedes locked.
    EXPECT_EQ(entries_in(folder.path()), (std::vector<std::string>{"OTHER.TXT", "locked"}));
  }
  // Replaces the list by one without the denial, so that files can be added to the folder again.
  EXPECT_TRUE(set_access(locked, L"D:(A;OICI;FA;;;WD)"));
}

TEST(WindowsBulletinFile, DevicesAreWrittenDirectly) {
  const testing::ScratchFolder folder;
  for (const std::string& path : {std::string("NUL"), std::string("nul"),
                                  backslashed(folder.path()) + "\\NUL"}) {
    // The third path has the scratch folder in front of NUL and must still be the device; taken as
    // a file name, it would leave an entry for the check after the loop to find.
    BulletinFile file;
    BulletinRefusal refusal{};
    ASSERT_TRUE(create_bulletin_file(file, path.c_str(), {}, {}, refusal)) << path;
    EXPECT_EQ(file.kind, BulletinKind::kDevice) << path;
    EXPECT_TRUE(write_to_descriptor(file.fd, "bulletin")) << path;
    EXPECT_TRUE(finish_bulletin_file(file)) << path;
    BulletinFile* files[] = {&file};
    std::size_t failed = 0;
    EXPECT_TRUE(commit_bulletin_files(files, failed)) << path;
    discard_bulletin_file(file);
  }
  EXPECT_TRUE(entries_in(folder.path()).empty());
}

TEST(WindowsBulletinFile, PathsBeyond260Characters) {
  const testing::ScratchFolder folder;
  // Each turn adds 29 characters, so a start of 40 ends at 301 after nine turns, well past the
  // usual limit of 260.
  std::string deep = folder.path();
  while (deep.size() < 300) deep += "/a-folder-name-of-some-length";
  ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(L"\\\\?\\" +
      std::filesystem::path(backslashed(deep)).wstring())));
  for (const std::string contents : {"first", "second"}) {
    // The first round creates TIMES.ANS, the second replaces it, so both ways of committing meet
    // the long path.
    BulletinFile file;
    write_bulletin(file, deep + "/TIMES.ANS", contents);
    BulletinFile* files[] = {&file};
    std::size_t failed = 0;
    ASSERT_TRUE(commit_bulletin_files(files, failed));
    InputStream in;
    std::array<char, 64> buffer{};
    std::array<char, 64> line{};
    // Reading back in small letters through open_input_file covers long paths for input as well.
    ASSERT_TRUE(open_input_file(in, (backslashed(deep) + "\\times.ans").c_str(), buffer));
    const std::optional<std::size_t> length = read_line(in, line, line.size());
    close_input(in);
    ASSERT_TRUE(length.has_value());
    EXPECT_EQ(std::string(line.data(), *length), contents);
  }
}

TEST(WindowsFileIdentity, SpellingsAndHardLinksAreOneFile) {
  const testing::ScratchFolder folder;
  folder.write("LOG.TXT", "log");
  folder.write("OTHER.TXT", "other");
  ASSERT_TRUE(CreateHardLinkW(std::filesystem::path(folder.file("link.txt")).c_str(),
                              std::filesystem::path(folder.file("LOG.TXT")).c_str(), nullptr));
  const FileIdentity log = identity_of_path(folder.file("LOG.TXT").c_str());
  ASSERT_TRUE(log.known);
  for (const std::string& spelling :
       {folder.file("log.txt"), backslashed(folder.file("LOG.TXT")), folder.file("link.txt"),
        folder.path() + "/./x/../LOG.TXT", "\\\\?\\" + backslashed(folder.file("LOG.TXT"))}) {
    // The folder x does not exist: Windows resolves x/.. in the text of the path, without looking
    // for it.
    EXPECT_TRUE(same_file(log, identity_of_path(spelling.c_str()))) << spelling;
  }
  EXPECT_FALSE(same_file(log, identity_of_path(folder.file("OTHER.TXT").c_str())));
  // A missing file gives an identity that is not known, which callers must check before relying on
  // it.
  EXPECT_FALSE(identity_of_path(folder.file("MISSING.TXT").c_str()).known);
  InputStream in;
  std::array<char, 16> buffer{};
  ASSERT_TRUE(open_input_file(in, folder.file("link.txt").c_str(), buffer));
  // An identity taken from an open descriptor must match one taken by path, here even through the
  // file's other name.
  EXPECT_TRUE(same_file(log, identity_of_fd(in.fd)));
  close_input(in);
}

// The C runtime's text mode would write CR LF for LF and read a lone CR as it is; korven's own
// rules alone apply, whatever mode the descriptor was opened in.
TEST(WindowsDescriptors, BytesPassUnchangedThroughATextModeDescriptor) {
  const testing::ScratchFolder folder;
  const std::string path = folder.file("RAW.TXT");
  const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, 0644);
  ASSERT_GE(fd, 0);
  // The length 11 covers the ten characters and the literal's closing zero byte. The literal is
  // split before e because \x1a would otherwise take the e as a further hex digit.
  ASSERT_TRUE(write_to_descriptor(fd, std::string("a\nb\rc\r\nd\x1a" "e", 11)));
  close_descriptor(fd);
  EXPECT_EQ(folder.read("RAW.TXT"), std::string("a\nb\rc\r\nd\x1a" "e", 11));

  InputStream in;
  std::array<char, 16> buffer{};
  std::array<char, 16> line{};
  ASSERT_TRUE(open_input_file(in, path.c_str(), buffer));
  std::string text;
  while (const std::optional<std::size_t> length = read_line(in, line, line.size())) {
    text.append(line.data(), *length);
  }
  close_input(in);
  // Reading does apply rules: the lone CR between b and c is dropped, CR LF becomes LF, and input
  // ends at 0x1A, so the e after it is not seen. The LF stays in the line that read_line gives.
  EXPECT_EQ(text, "a\nbc\nd");
  EXPECT_FALSE(open_input_file(in, folder.path().c_str(), buffer)) << "a folder is no input";
}

}  // namespace
}  // namespace korven::commit
