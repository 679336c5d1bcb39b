// A console that takes VT sequences (Windows 10 on) is driven like a terminal, with its output
// code page switched to UTF-8 so that the code page 437 glyphs show as a DOS screen shows them;
// both settings are given back at the end. Anything else (a file, a pipe, an older console)
// gets the plain final screen.
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/terminal.h"
#include "platform/os/terminal_windows.h"
#include "platform/os/windows_handle.h"

namespace korven::platform {

namespace {

HANDLE changed_console = INVALID_HANDLE_VALUE;
DWORD original_mode = 0;
UINT original_code_page = 0;  // 0: not changed
std::atomic<bool> restored{false};

void restore_at_exit() { restore_console_settings(); }

}  // namespace

void restore_console_settings() {
  if (changed_console == INVALID_HANDLE_VALUE || restored.exchange(true)) return;
  if (original_code_page != 0) SetConsoleOutputCP(original_code_page);
  SetConsoleMode(changed_console, original_mode);
}

bool is_vt_terminal(int fd) {
  const HANDLE handle = handle_of(fd);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
  if (changed_console == handle) return true;
  if (!SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    return false;
  }
  changed_console = handle;
  original_mode = mode;
  const UINT code_page = GetConsoleOutputCP();
  if (code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) original_code_page = code_page;
  std::atexit(restore_at_exit);
  return true;
}

bool terminal_reads_utf8() {
  return changed_console != INVALID_HANDLE_VALUE && GetConsoleOutputCP() == CP_UTF8;
}

}  // namespace korven::platform
