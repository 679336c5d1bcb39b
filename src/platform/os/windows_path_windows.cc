/*
 * Converts between the program's byte paths and the UTF-16 the system takes. system_path widens
 * the path in the code page path_code_page picks, makes it absolute and then adds the long-path
 * prefix, leaving early for a path already in a system form. A result that does not fit the
 * caller's span gives false, not a cut path.
 */
#include <windows.h>

#include <cwchar>

#include "platform/os/windows_path.h"

namespace korven::platform {

namespace {

bool copy_wide(std::wstring_view text, std::span<wchar_t> out) {
  if (text.size() + 1 > out.size()) return false;
  std::wmemcpy(out.data(), text.data(), text.size());
  out[text.size()] = L'\0';
  return true;
}

int room_of(std::span<wchar_t> out) {
  return static_cast<int>(out.size() < 32768 ? out.size() : 32768);
}

}  // namespace

bool starts_with(const wchar_t* text, std::wstring_view prefix) {
  // The comparison stops at the terminator of text, so a text shorter than prefix is not read past
  // its end.
  return std::wcsncmp(text, prefix.data(), prefix.size()) == 0;
}

unsigned path_code_page(const char* path) { return is_utf8_argument(path) ? CP_UTF8 : CP_ACP; }

bool system_path(const char* path, std::span<wchar_t> out) {
  if (path == nullptr || path[0] == '\0') return false;
  wchar_t wide[kWidePathRoom];
  const int length = MultiByteToWideChar(path_code_page(path), MB_ERR_INVALID_CHARS, path, -1,
                                         wide, kWidePathRoom);
  // The length counts the terminator: 0 is a failed conversion, 1 an empty text.
  if (length <= 1) return false;
  // Already a system path: taken as it stands (GetFullPathNameW would not touch it either).
  if (starts_with(wide, L"\\\\?\\") || starts_with(wide, L"\\\\.\\")) return copy_wide(wide, out);

  wchar_t full[kWidePathRoom];
  const DWORD full_length = GetFullPathNameW(wide, kWidePathRoom, full, nullptr);
  // With too little room the call returns the size it needs instead of the length written.
  if (full_length == 0 || full_length >= kWidePathRoom) return false;
  const std::wstring_view full_text(full, full_length);
  if (starts_with(full, L"\\\\.\\") || starts_with(full, L"\\\\?\\")) {
    return copy_wide(full_text, out);
  }
  constexpr std::wstring_view kLocal = L"\\\\?\\";
  constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
  std::wstring_view prefix = kLocal;
  std::wstring_view rest = full_text;
  // "\\server\share" loses its two leading backslashes and becomes "\\?\UNC\server\share": 8 + 12
  // characters, so out needs 21.
  if (starts_with(full, L"\\\\")) {
    prefix = kUnc;
    rest.remove_prefix(2);
  }
  if (prefix.size() + rest.size() + 1 > out.size()) return false;
  std::wmemcpy(out.data(), prefix.data(), prefix.size());
  std::wmemcpy(out.data() + prefix.size(), rest.data(), rest.size());
  out[prefix.size() + rest.size()] = L'\0';
  return true;
}

bool wide_to_utf8(const wchar_t* wide, std::span<char> out) {
  const int room = static_cast<int>(out.size() < 65536 ? out.size() : 65536);
  return WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), room, nullptr, nullptr) > 0;
}

bool utf8_to_wide(const char* text, std::span<wchar_t> out) {
  return MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), room_of(out)) > 0;
}

}  // namespace korven::platform
