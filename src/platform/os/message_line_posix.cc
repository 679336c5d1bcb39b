/*
 * Joins the parts into one sanitized line, cut to kMessageLineRoom bytes, and hands it to
 * write_lines in one call.
 */
#include <algorithm>
#include <array>

#include "platform/console.h"
#include "platform/message_line.h"

namespace korven::platform {

bool write_message_line(int fd, std::span<const std::string_view> parts) {
  std::array<char, kMessageLineRoom + 1> line{};
  std::size_t length = 0;
  for (std::string_view part : parts) {
    const std::size_t kept = std::min(part.size(), kMessageLineRoom - length);
    length += sanitize_for_console(part.substr(0, kept),
                                   std::span(line).subspan(length, kept)).size();
  }
  // The array's extra byte leaves room for this newline even when the parts fill the line.
  line[length++] = '\n';
  return write_lines(fd, {line.data(), length});
}

}  // namespace korven::platform
