// The command line is split by CommandLineToArgvW, by the rules the C runtime splits it by.
#include <windows.h>
#include <shellapi.h>

#include <array>
#include <cstddef>

#include "platform/program_arguments.h"
#include "platform/os/windows_path.h"

namespace korven::platform {

namespace {

// The longest command line Windows passes is 32767 UTF-16 units, each at most 3 bytes of UTF-8.
constexpr std::size_t kMostArguments = 16384;
std::array<char, 3 * 32768 + kMostArguments> argument_bytes;
std::array<char*, kMostArguments + 1> argument_pointers;
// The arguments in UTF-8 lie in argument_bytes; utf8_argument[i] tells of argument i.
std::array<bool, kMostArguments> utf8_argument;
int argument_count = 0;

// Appends wide as bytes of code_page; false when it does not fit or, for the ANSI code page,
// when a character has no exact spelling in it.
bool append(const wchar_t* wide, UINT code_page, std::size_t& used) {
  const int room = static_cast<int>(argument_bytes.size() - used);
  BOOL lossy = FALSE;
  const bool ansi = code_page == CP_ACP;
  const int size = WideCharToMultiByte(code_page, ansi ? WC_NO_BEST_FIT_CHARS : 0, wide, -1,
                                       argument_bytes.data() + used, room, nullptr,
                                       ansi ? &lossy : nullptr);
  if (size <= 0 || lossy) return false;
  used += static_cast<std::size_t>(size);
  return true;
}

}  // namespace

void take_system_arguments(int& argc, char**& argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;  // the C runtime's argv stays
  if (count < 0 || static_cast<std::size_t>(count) > kMostArguments) {
    LocalFree(wide);
    return;
  }
  std::size_t used = 0;
  for (int index = 0; index < count; ++index) {
    const std::size_t start = used;
    const auto at = static_cast<std::size_t>(index);
    utf8_argument[at] = false;
    if (!append(wide[index], CP_ACP, used)) {
      used = start;
      utf8_argument[at] = true;
      if (!append(wide[index], CP_UTF8, used)) {
        LocalFree(wide);
        return;
      }
    }
    argument_pointers[at] = argument_bytes.data() + start;
  }
  argument_pointers[static_cast<std::size_t>(count)] = nullptr;
  LocalFree(wide);
  argument_count = count;
  argc = count;
  argv = argument_pointers.data();
}

bool is_utf8_argument(const char* text) {
  for (int index = 0; index < argument_count; ++index) {
    const auto at = static_cast<std::size_t>(index);
    if (!utf8_argument[at]) continue;
    const char* begin = argument_pointers[at];
    const char* end = begin;
    while (*end != '\0') ++end;
    if (text >= begin && text <= end) return true;
  }
  return false;
}

}  // namespace korven::platform
