// What the console learns about the place it is shown on.
#pragma once

namespace korven::platform {

// True when fd is an interactive terminal that understands ANSI/VT sequences (on POSIX: a tty
// whose TERM is set and not "dumb").
bool is_vt_terminal(int fd);

// True when the terminal's character set is UTF-8 (on POSIX: the first of LC_ALL, LC_CTYPE and
// LANG that is set names it).
bool terminal_reads_utf8();

}  // namespace korven::platform
