// Running the built korven binary as a sysop would, in a scratch folder.
#pragma once

#include <string>
#include <vector>

namespace korven::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;  // "" for a missing file
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

// Where a run's standard error goes: into the same pipe as standard output, in the order
// written, or into a pipe of its own.
enum class Streams { together, apart };

struct ProgramResult {
  int exit_code = -1;  // -1: did not exit normally
  std::string output;  // standard output, and standard error with Streams::together
  std::string error;   // standard error with Streams::apart; "" otherwise
};

// Runs the binary with arguments in folder, standard output a pipe, standard input the null
// device. On Windows the CR LF line ends of the output are given as "\n".
ProgramResult run_korven(const std::string& folder, const std::vector<std::string>& arguments,
                         Streams streams = Streams::together);

// The same on a pseudo-terminal of rows x columns with TERM=xterm: output is what the terminal got.
ProgramResult run_korven_on_terminal(const std::string& folder,
                                     const std::vector<std::string>& arguments, int rows = 25,
                                     int columns = 80);

// Reads a file whole; "" when it cannot be read.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// Everything in the open file fd, read from its start.
std::string read_from_start(int fd);

// A text with every "\n" as CR LF, for composing expected DOS files.
std::string dos(const std::string& text);

}  // namespace korven::testing
