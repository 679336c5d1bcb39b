// Files that cannot be read whole: a read error in the callers log, the settings file, the colour
// file or the DOSBox configuration fails the run with exit code 1 and replaces no bulletin, and
// so does a colour file that is there but may not be opened.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/program_run.h"
#include "tests/support/program_run_posix.h"
#include "tests/support/screens.h"

namespace korven::testing {
namespace {

// Sets an environment variable for the runs started while it lives, as it was before after.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (before_) {
      setenv(name_, before_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// A board whose ANSI and text bulletins stand there from an earlier run.
void write_board(const ScratchFolder& folder, const std::string& log_path = "CALLERS.LOG") {
  folder.write("KORVEN.CFG", board_settings(log_path, "T.ANS", "T.TXT", "NONE"));
  folder.write("T.ANS", "old ansi");
  folder.write("T.TXT", "old text");
}

// The old bulletins as they were, and nothing beside them but `others`.
void expect_untouched(const ScratchFolder& folder, std::vector<std::string> others) {
  EXPECT_EQ(folder.read("T.ANS"), "old ansi");
  EXPECT_EQ(folder.read("T.TXT"), "old text");
  others.insert(others.end(), {"KORVEN.CFG", "T.ANS", "T.TXT"});
  std::sort(others.begin(), others.end());
  EXPECT_EQ(files_in(folder.path()), others);
}

// The final screen starts with the banner and the error line (a progress line may follow).
void expect_failure_screen(const ProgramResult& result, const std::string& verb,
                           const std::string& path) {
  EXPECT_EQ(result.exit_code, 1) << result.output;
  const std::string screen = failure_screen(verb, path, "Input");
  EXPECT_EQ(result.output.substr(0, screen.size()), screen) << result.output;
}

// /proc/self/mem opens, as any process may open its own, but its first bytes cannot be read.
TEST(ReadErrors, AFileWhoseReadFailsFailsTheRun) {
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "this system has no /proc";
  struct Case {
    const char* name;
    const char* log;  // the settings file's callers log
    std::vector<std::string> arguments;
    bool colour_file;  // KORVEN.COL a link to /proc/self/mem
    const char* shown;  // the path the error line names
  };
  const Case cases[] = {
      {"callers log", "/proc/self/mem", {}, false, "/proc/self/mem"},
      {"settings file", "CALLERS.LOG", {"/proc/self/mem"}, false, "/proc/self/mem"},
      {"colour file", "CALLERS.LOG", {}, true, "KORVEN.COL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    write_board(folder, c.log);
    folder.write("CALLERS.LOG", kExampleLog);
    std::vector<std::string> others = {"CALLERS.LOG"};
    if (c.colour_file) {
      std::filesystem::create_symlink("/proc/self/mem", folder.file("KORVEN.COL"));
      others.push_back("KORVEN.COL");
    }
    expect_failure_screen(run_korven(folder.path(), c.arguments), "Reading", c.shown);
    expect_untouched(folder, others);
  }
}

TEST(ReadErrors, ADosboxConfigurationWhoseReadFailsIsRefused) {
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "this system has no /proc";
  ScratchFolder folder;
  write_board(folder);
  folder.write("CALLERS.LOG", kExampleLog);
  const ProgramResult result =
      run_korven(folder.path(), {"--dosbox", "/proc/self/mem"}, Streams::apart);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.error,
            "korven: cannot read DOSBox configuration '/proc/self/mem': Input/output error\n");
  expect_untouched(folder, {"CALLERS.LOG"});
}

// A callers log with a bad spot (read_errors_preload.cc): large enough to be scanned in parallel
// ranges on a machine of several cores, and small, for the one-thread scan.
TEST(ReadErrors, AnErrorInTheMiddleOfTheCallersLogFailsTheRun) {
#ifndef KORVEN_READ_ERRORS_PRELOAD
  GTEST_SKIP() << "the library that makes a bad spot is built for native Linux only";
#else
  const char* preload = std::getenv("LD_PRELOAD");  // valgrind's, under valgrind
  const std::string others = preload != nullptr ? std::string(":") + preload : "";
  ScopedVariable preloaded("LD_PRELOAD", KORVEN_READ_ERRORS_PRELOAD + others);
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime comes after the library in the list of those loaded first.
  const char* options = std::getenv("ASAN_OPTIONS");
  ScopedVariable sanitizer("ASAN_OPTIONS", std::string(options != nullptr ? options : "") +
                                               ":verify_asan_link_order=0");
#endif
  struct Case {
    const char* name;
    std::size_t size;
    std::size_t bad_offset;
  };
  const Case cases[] = {
      {"large log", std::size_t{40} << 20, (std::size_t{20} << 20) + 12345},
      {"small log", 100000, 50000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    write_board(folder);
    std::string log = kExampleHeader;
    for (int i = 0; log.size() < c.size; ++i) {
      log += dos("CALLER # " + std::to_string(i) + "\nJane Roe called at " +
                 std::to_string(10 + i % 14) + ":05:33 on 03/" + std::to_string(10 + i % 19) +
                 "/94 using Node 1\n");
    }
    folder.write("CALLERS.LOG", log);
    {
      const ScopedVariable bad_file("KORVEN_BAD_FILE", folder.file("CALLERS.LOG"));
      const ScopedVariable bad_offset("KORVEN_BAD_OFFSET", std::to_string(c.bad_offset));
      expect_failure_screen(run_korven(folder.path(), {}), "Reading", "CALLERS.LOG");
      expect_untouched(folder, {"CALLERS.LOG"});
    }
    // The same log with the bad spot far past its end: the spot alone made the run fail.
    const ScopedVariable bad_file("KORVEN_BAD_FILE", folder.file("CALLERS.LOG"));
    const ScopedVariable bad_offset("KORVEN_BAD_OFFSET", std::to_string(log.size() << 1));
    EXPECT_EQ(run_korven(folder.path(), {}).exit_code, 0);
    EXPECT_NE(folder.read("T.TXT"), "old text");
  }
#endif
}

// KORVEN.COL is there, but the user korven runs as may not read it: the colours are not the
// defaults, so the run fails.
TEST(ReadErrors, AColourFileThatMayNotBeOpenedFailsTheRun) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run korven as another user";
  ScratchFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
  write_board(folder);
  folder.write("CALLERS.LOG", kExampleLog);
  for (const char* bulletin : {"T.ANS", "T.TXT"}) {  // nobody's, so that nobody may replace them
    ASSERT_EQ(chown(folder.file(bulletin).c_str(), kUserNobody.user, kUserNobody.group), 0);
  }
  folder.write("KORVEN.COL", "44\r\n");
  ASSERT_EQ(chmod(folder.file("KORVEN.COL").c_str(), 0600), 0);
  expect_failure_screen(run_korven_as(kUserNobody, folder.path(), {}), "Opening", "KORVEN.COL");
  expect_untouched(folder, {"CALLERS.LOG", "KORVEN.COL"});
}

}  // namespace
}  // namespace korven::testing
