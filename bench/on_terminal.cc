// Runs a command on a fresh 80 x 25 pseudo-terminal (TERM=xterm), throws away what it shows,
// and exits with the command's exit code; prints the number of bytes the terminal received on
// standard error. The benchmark times korven through it to see what the console costs.
//
//   on_terminal COMMAND [ARGUMENT...]

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: on_terminal COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("forkpty");
    return 2;
  }
  if (child == 0) {
    setenv("TERM", "xterm", 1);
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    _exit(127);
  }
  unsigned long long shown = 0;
  char chunk[65536];
  for (;;) {
    ssize_t got = read(master, chunk, sizeof chunk);
    if (got > 0) {
      shown += static_cast<unsigned long long>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the command has closed its side
    }
  }
  close(master);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  std::fprintf(stderr, "%llu\n", shown);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
