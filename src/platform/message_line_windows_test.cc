// Lines on standard error on Windows: a path of the ANSI code page shows its letters on a
// console, whatever the console's code page, and reaches a file in UTF-8.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/message_line.h"
#include "tests/support/program_run.h"

namespace korven::platform {
namespace {

constexpr wchar_t kBoard[] = L"C:\\Nordlicht B\u00f6rse\\dosbox.conf";

// The text in the ANSI code page; "" when that code page cannot spell it.
std::string ansi_of(const wchar_t* text) {
  BOOL lossy = FALSE;
  std::array<char, 256> bytes{};
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, bytes.data(),
                                       static_cast<int>(bytes.size()), nullptr, &lossy);
  return size > 0 && !lossy ? std::string(bytes.data()) : std::string();
}

TEST(MessageLine, AFileGetsTheLettersInUtf8AndControlBytesAsQuestionMarks) {
  const std::string board = ansi_of(kBoard);
  if (board.empty()) GTEST_SKIP() << "the ANSI code page of this system has no \u00f6";
  testing::ScratchFolder folder;
  const std::string path = folder.file("error.txt");
  const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, 0600);
  ASSERT_GE(fd, 0);
  const std::array<std::string_view, 3> parts{"korven: '", board, "': \x1b[2J"};
  EXPECT_TRUE(write_message_line(fd, parts));
  _close(fd);
  EXPECT_EQ(testing::read_file(path), "korven: 'C:\\Nordlicht B\xC3\xB6rse\\dosbox.conf': ?[2J\r\n");
}

TEST(MessageLine, AConsoleShowsTheLettersWhateverItsCodePage) {
  const std::string board = ansi_of(kBoard);
  if (board.empty()) GTEST_SKIP() << "the ANSI code page of this system has no \u00f6";
  // The console the process was given (wine gives one on a terminal), or a new one.
  DWORD given_mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &given_mode) && !AllocConsole()) {
    GTEST_SKIP() << "no console can be made for this process here";
  }
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  CONSOLE_SCREEN_BUFFER_INFO buffer{};
  DWORD mode = 0;
  if (!GetConsoleMode(console, &mode) || !GetConsoleScreenBufferInfo(console, &buffer)) {
    const DWORD error = GetLastError();
    FreeConsole();
    GTEST_SKIP() << "the console made here has no screen buffer to read back (error " << error
                 << "; wine without a display gives none)";
  }
  SetConsoleOutputCP(437);  // the OEM code page of a western console: no ö at the ANSI byte
  DWORD cleared = 0;
  FillConsoleOutputCharacterW(console, L' ', 200, COORD{0, 0}, &cleared);
  SetConsoleCursorPosition(console, COORD{0, 0});
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(console), 0);
  ASSERT_GE(fd, 0);
  const std::array<std::string_view, 3> parts{"korven: '", board, "'"};
  EXPECT_TRUE(write_message_line(fd, parts));
  const std::wstring expected = std::wstring(L"korven: '") + kBoard + L"'";
  std::array<wchar_t, 128> shown{};
  DWORD read = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(console, shown.data(),
                                          static_cast<DWORD>(expected.size()), COORD{0, 0},
                                          &read));
  EXPECT_TRUE(std::wstring(shown.data(), read) == expected);
  _close(fd);
}

}  // namespace
}  // namespace korven::platform
