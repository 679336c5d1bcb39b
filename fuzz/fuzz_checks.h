// What every fuzz target checks on what it got back, beside "no crash and no sanitizer report".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace korven::fuzz {

inline std::span<const char> as_chars(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Stops the run with a message; libFuzzer keeps the input that got here.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void check(bool holds, const char* what) {
  if (!holds) fail(what);
}

// A byte a terminal could act on: 0x00-0x1F and 0x7F.
inline bool is_control(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

inline bool has_control_byte(std::string_view text) {
  for (char c : text)
    if (is_control(c)) return true;
  return false;
}

// Text read from a DOS text file: its CR bytes were dropped and a Ctrl-Z ended the file.
inline bool is_read_text(std::string_view text) {
  return text.find('\r') == std::string_view::npos && text.find('\x1A') == std::string_view::npos;
}

// A file written in DOS text mode: every LF comes as CR LF, and no CR stands alone.
inline bool is_dos_text(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return false;
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
  }
  return true;
}

}  // namespace korven::fuzz
