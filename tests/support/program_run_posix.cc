/*
 * Starts programs as child processes, gathers what they write and turns the way they ended into a
 * result. A run goes over pipes, optionally as another user, or over a pseudo-terminal; a child
 * started elsewhere can also be read and reaped here. In each case the output is read to its end
 * before the child is waited for, since a child blocked on a full pipe would never exit. Pipes
 * reach their end only when every writing side is closed, so the parent gives up its own copies
 * first.
 */
#include "tests/support/program_run_posix.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace korven::testing {

namespace {

// The pointers lead into the caller's strings, which must stay alive and unchanged until execv;
// the closing null is how execv finds the end. With the argument other.cfg the result is the
// binary, other.cfg, null.
std::vector<char*> argument_vector(const std::string& binary,
                                   const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Blocks until the writers are gone. An interrupted read is tried again, while another error ends
// the loop and keeps what had arrived.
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

// Reads two pipes to their ends together, so that the child never waits on a full one.
void drain_both(int first_fd, std::string& first, int second_fd, std::string& second) {
  struct pollfd fds[2] = {{first_fd, POLLIN, 0}, {second_fd, POLLIN, 0}};
  std::string* outputs[2] = {&first, &second};
  int open_count = 2;
  char chunk[65536];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      // Tests for any event, not just POLLIN: poll also reports a hangup or an error without being
      // asked, and only the read that follows shows the end of that pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        outputs[i]->append(chunk, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds[i].fd = -1;  // poll leaves a negative descriptor alone
        --open_count;
      }
    }
  }
}

// A child ended by a signal has no exit status and gives -1.
int wait_for(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string& korven_binary() {
  static const std::string binary = KORVEN_BINARY;
  return binary;
}

// A copy of the binary in a folder that other users may enter, for runs that give up the current
// user. The process that made it removes it; a forked child inherits the object, and its exit must
// not delete a folder the parent still uses.
class SharedBinary {
 public:
  SharedBinary() : maker_(getpid()) {
    std::string folder = (std::filesystem::temp_directory_path() / "korven-binary-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place and makes the folder for its owner
    // alone, hence the chmod.
    if (mkdtemp(folder.data()) == nullptr || chmod(folder.c_str(), 0755) != 0) {
      throw std::runtime_error("cannot make a folder for the binary in " + folder);
    }
    folder_ = folder;
    path_ = folder + "/korven";
    std::filesystem::copy_file(KORVEN_BINARY, path_);
    if (chmod(path_.c_str(), 0755) != 0) throw std::runtime_error("chmod failed on " + path_);
  }
  ~SharedBinary() {
    std::error_code ignored;
    if (getpid() == maker_) std::filesystem::remove_all(folder_, ignored);  // not a forked child
  }
  SharedBinary(const SharedBinary&) = delete;
  SharedBinary& operator=(const SharedBinary&) = delete;

  const std::string& path() const { return path_; }

 private:
  pid_t maker_;
  std::string folder_;
  std::string path_;
};

}  // namespace

const std::string& korven_binary_for_other_users() {
  // Made at the first call and shared by later ones until the process exits.
  static const SharedBinary binary;
  return binary.path();
}

std::string read_from_start(int fd) {
  lseek(fd, 0, SEEK_SET);
  return drain(fd);
}

ProgramResult run_korven_as(const std::optional<User>& user, const std::string& folder,
                            const std::vector<std::string>& arguments, Streams streams) {
  int output_fds[2];
  int error_fds[2] = {-1, -1};
  if (pipe(output_fds) != 0) throw std::runtime_error("pipe failed");
  if (streams == Streams::apart && pipe(error_fds) != 0) throw std::runtime_error("pipe failed");
  // Built before the fork, so the shared copy is made by the parent and with its rights. Both
  // choices are references to static strings, so the pointers in argv stay valid.
  std::vector<char*> argv =
      argument_vector(user ? korven_binary_for_other_users() : korven_binary(), arguments);
  pid_t child = fork();
  if (child == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(output_fds[1], 1);
    dup2(streams == Streams::apart ? error_fds[1] : output_fds[1], 2);
    close(output_fds[0]);
    if (error_fds[0] >= 0) close(error_fds[0]);
    // Entered before the user changes, so the folder is opened with the parent's rights. Failures
    // leave by _exit, which skips the static destructors and buffered output inherited from the
    // test program; 125, 126 and 127 tell which step failed.
    if (chdir(folder.c_str()) != 0) _exit(126);
    // The user goes last: once it is given up, the process may no longer change its groups.
    if (user && (setgroups(0, nullptr) != 0 || setgid(user->group) != 0 ||
                 setuid(user->user) != 0)) {
      _exit(125);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent holds a writing end, the read below would never see the end of the pipe.
  close(output_fds[1]);
  if (error_fds[1] >= 0) close(error_fds[1]);
  ProgramResult result;
  if (streams == Streams::apart) {
    drain_both(output_fds[0], result.output, error_fds[0], result.error);
    close(error_fds[0]);
  } else {
    result.output = drain(output_fds[0]);
  }
  close(output_fds[0]);
  result.exit_code = wait_for(child);
  return result;
}

ProgramResult run_korven(const std::string& folder, const std::vector<std::string>& arguments,
                         Streams streams) {
  return run_korven_as(std::nullopt, folder, arguments, streams);
}

ProgramResult run_korven_on_terminal(const std::string& folder,
                                     const std::vector<std::string>& arguments, int rows,
                                     int columns) {
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  std::vector<char*> argv = argument_vector(korven_binary(), arguments);
  // The child gets the terminal as its standard input, output and error, with the given size
  // already set.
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

// Takes over the child's output descriptor and closes it, so the caller must not. Unlike the other
// wait_for, it reports an ending signal separately from an exit code.
Ended wait_for(const Child& child) {
  Ended ended;
  char chunk[4096];
  // Only a read of 0 ends the loop normally; an interrupted one adds nothing and goes round again.
  for (ssize_t got; (got = read(child.output, chunk, sizeof chunk)) != 0;) {
    if (got < 0 && errno != EINTR) break;
    if (got > 0) ended.output.append(chunk, static_cast<std::size_t>(got));
  }
  close(child.output);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) ended.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal_number = WTERMSIG(status);
  return ended;
}

}  // namespace korven::testing
