// A text of bounded length stored in place: the records of a run hold no pointers to the heap.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace korven {

// Holds at most Capacity bytes. Any byte may stand in the text, NUL included; a NUL is kept after
// the last byte as well, so the text can be handed to the operating system as a path.
template <std::size_t Capacity>
struct FixedText {
  std::array<char, Capacity + 1> bytes{};
  std::size_t length = 0;

  static constexpr std::size_t capacity() { return Capacity; }
  std::string_view view() const { return {bytes.data(), length}; }
  const char* c_str() const { return bytes.data(); }
  bool empty() const { return length == 0; }

  // Keeps the first Capacity bytes of text.
  void assign(std::string_view text) {
    length = std::min(text.size(), Capacity);
    if (length > 0) std::memcpy(bytes.data(), text.data(), length);
    bytes[length] = '\0';
  }
  void clear() { assign({}); }
};

}  // namespace korven
