// --node: the nodes whose callers count. A called-at line's node is the number after its
// " using Node ".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/log_markers.h"
#include "platform/fixed_text.h"

namespace korven::analysis {

// The list as the title shows it ("1,3") has room for this many characters.
inline constexpr std::size_t kNodeListTextLimit = 25;
// Thirteen one-digit nodes fill that room.
inline constexpr std::size_t kMostNodes = (kNodeListTextLimit + 1) / 2;
inline constexpr std::uint32_t kHighestNode = 65535;

struct NodeList {
  std::array<std::uint32_t, kMostNodes> nodes{};
  std::size_t count = 0;               // 0: no filter
  FixedText<kNodeListTextLimit> text;  // the numbers in decimal, ',' between
};

// Reads "N[,N]...": 1 to kMostNodes numbers of 0 to 65535, each of decimal digits; a node given
// twice is kept once. False, and list untouched, for anything else or a text longer than the
// title has room for.
inline bool read_node_list(std::string_view given, NodeList& list) {
  NodeList read;
  std::array<char, kNodeListTextLimit> text{};
  std::size_t length = 0;
  std::size_t at = 0;
  for (;;) {
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; at < given.size() && given[at] >= '0' && given[at] <= '9'; ++at, ++digits) {
      value = value * 10 + static_cast<std::uint32_t>(given[at] - '0');
      if (value > kHighestNode) return false;
    }
    if (digits == 0) return false;
    bool known = false;
    for (std::size_t i = 0; i < read.count; ++i) known = known || read.nodes[i] == value;
    if (!known) {
      if (read.count == read.nodes.size()) return false;
      read.nodes[read.count++] = value;
      std::array<char, 5> reversed{};
      std::size_t size = 0;
      for (std::uint32_t rest = value; size == 0 || rest > 0; rest /= 10) {
        reversed[size++] = static_cast<char>('0' + rest % 10);
      }
      if (length + (read.count > 1) + size > text.size()) return false;
      if (read.count > 1) text[length++] = ',';
      while (size > 0) text[length++] = reversed[--size];
    }
    if (at == given.size()) break;
    if (given[at++] != ',') return false;
  }
  read.text.assign({text.data(), length});
  list = read;
  return true;
}

// The node of the called-at line body, whose first " called at " starts at called_at: the digits
// right after the first " using Node " that follows, up to the first other byte or the line's
// end, read as a number of 0 to 65535. No digit there, or a larger number, is no node: kNoNode.
inline constexpr std::uint32_t kNoNode = kHighestNode + 1;

inline std::uint32_t node_of_line(std::string_view body, std::size_t called_at) {
  const std::size_t marker = body.find(kUsingNodeMarker, called_at);
  if (marker == std::string_view::npos) return kNoNode;
  std::size_t at = marker + kUsingNodeMarker.size();
  std::uint32_t value = 0;
  std::size_t digits = 0;
  for (; at < body.size() && body[at] >= '0' && body[at] <= '9'; ++at, ++digits) {
    value = value * 10 + static_cast<std::uint32_t>(body[at] - '0');
    if (value > kHighestNode) return kNoNode;
  }
  return digits == 0 ? kNoNode : value;
}

// A usual called-at line holds " using Node " right after its date, kUsingNodeAt bytes past its
// first " called at ", and reaches at least to where the node's digits would start.
inline constexpr std::size_t kUsingNodeAt = kDateOffset + kDateLength;
inline constexpr std::size_t kNodeDigitsAt = kUsingNodeAt + kUsingNodeMarker.size();

// node_of_line of a usual called-at line: its first " using Node " from called_at on stands right
// after the date, and body.size() >= called_at + kNodeDigitsAt. One to five digits are read here,
// more by node_of_line.
[[gnu::always_inline]] inline std::uint32_t node_of_usual_line(std::string_view body,
                                                               std::size_t called_at) {
  const char* const digits = body.data() + called_at + kNodeDigitsAt;
  const char* const end = body.data() + body.size();
  const char* at = digits;
  std::uint32_t value = 0;
  for (; at < end && at < digits + 5 && *at >= '0' && *at <= '9'; ++at) {
    value = value * 10 + static_cast<std::uint32_t>(*at - '0');
  }
  if (at == digits) return kNoNode;
  // Six digits or more may be a small number after zeros.
  if (at < end && *at >= '0' && *at <= '9') [[unlikely]] return node_of_line(body, called_at);
  return value <= kHighestNode ? value : kNoNode;
}

// Whether `node` (node_of_line's) is on list.
inline bool is_listed_node(const NodeList& list, std::uint32_t node) {
  if (node == kNoNode) return false;
  for (std::size_t i = 0; i < list.count; ++i) {
    if (list.nodes[i] == node) return true;
  }
  return false;
}

// Whether that line is on a node of list.
inline bool on_listed_node(const NodeList& list, std::string_view body, std::size_t called_at) {
  return is_listed_node(list, node_of_line(body, called_at));
}

}  // namespace korven::analysis
