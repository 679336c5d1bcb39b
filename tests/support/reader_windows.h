// A caller reading a bulletin through the board, for the Windows tests: the board opened it as
// the C runtime's fopen does, sharing reading and writing but not its deletion, so it cannot be
// replaced while it is open. It is held for a time from the start, then closed.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

namespace korven::testing {

class Reader {
 public:
  Reader(const std::string& path, DWORD milliseconds) {
    const std::wstring wide = std::filesystem::path(path).wstring();
    handle_ = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
    closer_ = std::thread([this, milliseconds] {
      Sleep(milliseconds);
      CloseHandle(handle_);
    });
  }
  ~Reader() { closer_.join(); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::thread closer_;
};

}  // namespace korven::testing
