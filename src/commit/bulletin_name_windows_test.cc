// Bulletins on Windows whose names come near the 255 characters a name may have, on the disk.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "commit/bulletin_transaction.h"
#include "platform/bulletin_file.h"
#include "platform/file_descriptor.h"
#include "platform/os/bulletin_target_windows.h"
#include "tests/support/program_run.h"

namespace korven::commit {
namespace {

using namespace korven::platform;

std::string backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Names near the 255 UTF-16 units a name may have: the temporary and the old file's backup
// beside it (NAME.korven-XXXXXXXX-old) keep as much of the name as fits, 235 bytes of UTF-8.
struct LongName {
  const char* what;
  std::wstring name;
  bool over_old;  // committed over an old bulletin, else as a new one
};

void PrintTo(const LongName& name, std::ostream* out) {
  *out << name.what << (name.over_old ? ", over an old one" : ", new");
}

std::wstring wide_of(const std::string& path) {
  return L"\\\\?\\" + std::filesystem::path(backslashed(path)).wstring();
}

void write_wide(const std::wstring& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

std::string read_wide(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(missing)";
  std::string bytes(256, '\0');
  DWORD got = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(file);
  bytes.resize(got);
  return bytes;
}

std::vector<std::wstring> wide_entries_in(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// The name in the ANSI code page, which bulletin paths are read in.
std::string ansi_of(const std::wstring& name) {
  const int length =
      WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, bytes.data(), length, nullptr, nullptr);
  bytes.resize(std::strlen(bytes.c_str()));
  return bytes;
}

class LongBulletinName : public ::testing::TestWithParam<LongName> {};

TEST_P(LongBulletinName, IsCommittedAndLeavesNothingBeside) {
  const LongName& long_name = GetParam();
  ASSERT_LE(long_name.name.size(), 255u);
  const testing::ScratchFolder folder;
  const std::wstring folder_wide = wide_of(folder.path());
  const std::wstring full = folder_wide + L"\\" + long_name.name;
  if (long_name.over_old) write_wide(full, "old");
  BulletinFile file;
  BulletinRefusal refusal{};
  const std::string path = folder.path() + "\\" + ansi_of(long_name.name);
  ASSERT_TRUE(create_bulletin_file(file, path.c_str(), {}, {}, refusal));
  ASSERT_TRUE(write_to_descriptor(file.fd, "new"));
  ASSERT_TRUE(finish_bulletin_file(file));
  BulletinFile* files[] = {&file};
  std::size_t failed = 99;
  EXPECT_TRUE(commit_bulletin_files(files, failed));
  discard_bulletin_file(file);
  EXPECT_EQ(read_wide(full), "new");
  EXPECT_EQ(wide_entries_in(folder_wide), std::vector<std::wstring>{long_name.name});
}

// The temporary keeps 235 characters of the first two, 234 of the third: its é would need two
// bytes where one is left. (Each fits in 255 bytes of UTF-8, as wine's files on Linux must.)
const std::wstring kShort = L"T.ANS";
const std::wstring kLongAscii(255, L'a');
const std::wstring kAccentAtTheCut =
    std::wstring(234, L'a') + L"\u00e9" + std::wstring(11, L'b') + L".ANS";
INSTANTIATE_TEST_SUITE_P(
    Names, LongBulletinName,
    ::testing::Values(LongName{"a short name", kShort, true},
                      LongName{"a short name", kShort, false},
                      LongName{"255 characters", kLongAscii, true},
                      LongName{"255 characters", kLongAscii, false},
                      LongName{"250 characters, an e acute at the cut", kAccentAtTheCut, true},
                      LongName{"250 characters, an e acute at the cut", kAccentAtTheCut, false}));

// A name beyond the ANSI code page reaches a bulletin only from a UTF-8 command-line argument:
// its cut is shown on the names of the temporaries themselves.
TEST(WindowsBulletinFile, ATemporaryKeepsWholeCharactersOfTheName) {
  struct Case {
    const char* what;
    std::wstring name;
    std::size_t kept;  // UTF-16 units
  };
  const std::wstring pair = L"\U0001F600";  // four bytes of UTF-8
  for (const Case& c : {
           Case{"a short name", kShort, 5},
           Case{"255 characters", kLongAscii, 235},
           Case{"an e acute that fits", std::wstring(233, L'a') + L"\u00e9" + L"bb", 234},
           Case{"an e acute that does not", kAccentAtTheCut, 234},
           Case{"a pair that fits", std::wstring(231, L'a') + pair + L"cc", 233},
           Case{"a pair that does not", std::wstring(232, L'a') + pair + L"cc", 232},
           Case{"a pair at the end of the name", std::wstring(10, L'a') + pair, 12},
           Case{"a name of 200 units in 400 bytes", std::wstring(200, L'\u00e9'), 117},
       }) {
    SCOPED_TRACE(c.what);
    const std::wstring full = L"\\\\?\\C:\\BBS\\" + c.name;
    EXPECT_EQ(temporaries_prefix(full.c_str()), std::wstring(L"\\\\?\\C:\\BBS\\").size() + c.kept);
  }
}

}  // namespace
}  // namespace korven::commit
