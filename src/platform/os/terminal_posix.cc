/*
 * Judges from isatty and the environment whether a descriptor takes VT sequences and whether text
 * is shown as UTF-8.
 */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/terminal.h"

namespace korven::platform {

bool is_vt_terminal(int fd) {
  if (fd < 0 || isatty(fd) != 1) return false;
  const char* term = getenv("TERM");
  return term != nullptr && term[0] != '\0' && strcmp(term, "dumb") != 0;
}

bool terminal_reads_utf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(name);
    // The first variable that is set and not empty decides: LC_ALL=C gives false even with
    // LANG=en_US.UTF-8.
    if (value == nullptr || value[0] == '\0') continue;
    return strcasestr(value, "UTF-8") != nullptr || strcasestr(value, "UTF8") != nullptr;
  }
  return false;
}

}  // namespace korven::platform
