#include "tests/support/program_run.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace korven::testing {

namespace {

std::vector<char*> argument_vector(const std::vector<std::string>& arguments) {
  static std::string binary = KORVEN_BINARY;
  std::vector<char*> argv;
  argv.push_back(binary.data());
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

std::string drain(int fd) {
  std::string output;
  char chunk[65536];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      output.append(chunk, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // end of file, or EIO once the terminal's other side is closed
    }
  }
  return output;
}

int wait_for(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string read_from_start(int fd) {
  lseek(fd, 0, SEEK_SET);
  return drain(fd);
}

ProgramResult run_korven(const std::string& folder, const std::vector<std::string>& arguments) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> argv = argument_vector(arguments);
  pid_t child = fork();
  if (child == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  ProgramResult result;
  result.output = drain(pipe_fds[0]);
  close(pipe_fds[0]);
  result.exit_code = wait_for(child);
  return result;
}

ProgramResult run_korven_on_terminal(const std::string& folder,
                                     const std::vector<std::string>& arguments, int rows,
                                     int columns) {
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  std::vector<char*> argv = argument_vector(arguments);
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) throw std::runtime_error("forkpty failed");
  if (child == 0) {
    setenv("TERM", "xterm", 1);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ProgramResult result;
  result.output = drain(master);
  close(master);
  result.exit_code = wait_for(child);
  return result;
}

}  // namespace korven::testing
