/*
 * Gives tests folders of their own and moves whole files in and out of them unchanged. A
 * ScratchFolder makes its folder when constructed and clears it away when destroyed; in between,
 * its read and write go through the free functions read_file and write_file. Those open in binary
 * mode, so line ends stay as given on every system. A file that cannot be opened reads as empty
 * text, but throws when written.
 */
#include "tests/support/program_run.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace korven::testing {

ScratchFolder::ScratchFolder() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 pick(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << "korven-test-" << std::hex << pick();
    std::error_code error;
    const std::filesystem::path folder = base / name.str();
    // True only when this call made the folder. A name already taken and an error both give false
    // and lead to another random name, so the destructor removes nothing that was there before.
    if (std::filesystem::create_directory(folder, error)) {
      path_ = folder.generic_string();
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch folder in " + base.string());
}

ScratchFolder::~ScratchFolder() {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // Read-only files and folders made by a test must not stop the clean-up (on Windows a
  // read-only file cannot be removed). Links are not followed out of the folder.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  std::error_code error;
  fs::recursive_directory_iterator entry(path_, fs::directory_options::skip_permission_denied,
                                         error);
  // The iterator opens a folder only at the increment after its entry, so the permissions added in
  // the body come in time for going into it. An error ends the walk, and remove_all is still
  // tried.
  for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    if (entry->is_symlink(ignored)) continue;
    const fs::perms wanted = entry->is_directory(ignored)
                                 ? fs::perms::owner_all
                                 : fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(entry->path(), wanted, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

void ScratchFolder::write(const std::string& name, const std::string& bytes) const {
  write_file(file(name), bytes);
}

std::string ScratchFolder::read(const std::string& name) const { return read_file(file(name)); }

bool ScratchFolder::exists(const std::string& name) const {
  std::error_code error;
  // Looks at a link itself, so one whose target is gone still exists.
  return std::filesystem::symlink_status(file(name), error).type() !=
         std::filesystem::file_type::not_found && !error;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string dos(const std::string& text) {
  std::string result;
  for (char c : text) {
    // A CR goes in whatever stands before the LF: "a\nb" becomes "a\r\nb", but "a\r\n" would
    // become "a\r\r\n".
    if (c == '\n') result.push_back('\r');
    result.push_back(c);
  }
  return result;
}

}  // namespace korven::testing
