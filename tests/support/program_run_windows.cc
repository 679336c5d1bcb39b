// Starting korven.exe on Windows: CreateProcessW with standard output and standard error on one
// pipe or on a pipe each, standard input on NUL and the folder as the current folder.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/program_run.h"

namespace korven::testing {

namespace {

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

// One argument as the C runtime's command line parser reads it back: in quotes, a quote
// escaped with a backslash, and backslashes doubled only where a quote follows them.
void append_quoted(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The binary's path as the build wrote it. Built on another system and run under wine, it is
// that system's path, which wine shows on drive Z:.
std::wstring binary_path() {
  std::string path = KORVEN_BINARY;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  return wide(path);
}

// Whether CreateProcessW failed for good: the program, the folder or the right to run it is not
// there. Any other failure may pass: under wine a process can fail to start by chance, when its
// connection to the wineserver is lost while it starts, which says nothing of the program.
bool fails_for_good(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_PARAMETER:
      return true;
    default:
      return false;
  }
}

// CreateProcessW, tried again a few times after a failure that may pass; each such failure is
// told on standard error (it shows in the test's log). ERROR_SUCCESS, or the last failure.
DWORD start_process(const std::wstring& binary, std::wstring& line, const std::wstring& folder,
                    STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
  constexpr int kAttempts = 5;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (CreateProcessW(binary.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folder.c_str(), &startup, &process)) {
      return ERROR_SUCCESS;
    }
    error = GetLastError();
    std::fprintf(stderr, "CreateProcessW failed with error %lu (attempt %d of %d)\n",
                 static_cast<unsigned long>(error), attempt, kAttempts);
    if (fails_for_good(error)) break;
    Sleep(static_cast<DWORD>(100 * attempt));
  }
  return error;
}

std::string drain(HANDLE handle) {
  std::string output;
  char chunk[65536];
  DWORD got = 0;
  while (ReadFile(handle, chunk, sizeof chunk, &got, nullptr) && got > 0) output.append(chunk, got);
  return output;
}

// korven ends the lines it writes in CR LF on Windows, as cmd's own commands do (the cross test
// checks those bytes); the tests read them as "\n", as on POSIX. A bare LF, which korven must
// not write here, shows as "<bare LF>" so that the test fails.
std::string with_posix_line_ends(const std::string& output) {
  std::string lines;
  for (std::size_t at = 0; at < output.size(); ++at) {
    if (output[at] == '\r' && at + 1 < output.size() && output[at + 1] == '\n') continue;
    if (output[at] == '\n' && (at == 0 || output[at - 1] != '\r')) lines += "<bare LF>";
    lines += output[at];
  }
  return lines;
}

}  // namespace

std::string read_from_start(int fd) {
  _lseeki64(fd, 0, SEEK_SET);
  std::string output;
  char chunk[65536];
  for (;;) {
    const int got = _read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    output.append(chunk, static_cast<std::size_t>(got));
  }
  return output;
}

ProgramResult run_korven(const std::string& folder, const std::vector<std::string>& arguments,
                         Streams streams) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherited, 0)) throw std::runtime_error("CreatePipe");
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE error_read_end = nullptr;
  HANDLE error_write_end = write_end;
  if (streams == Streams::apart) {
    if (!CreatePipe(&error_read_end, &error_write_end, &inherited, 0)) {
      throw std::runtime_error("CreatePipe");
    }
    SetHandleInformation(error_read_end, HANDLE_FLAG_INHERIT, 0);
  }
  const HANDLE null_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherited, OPEN_EXISTING, 0, nullptr);

  const std::wstring binary = binary_path();
  std::wstring line;
  append_quoted(line, binary);
  for (const std::string& argument : arguments) {
    line += L' ';
    append_quoted(line, wide(argument));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_input;
  startup.hStdOutput = write_end;
  startup.hStdError = error_write_end;
  PROCESS_INFORMATION process{};
  const std::wstring current = wide(folder);
  const DWORD start_error = start_process(binary, line, current, startup, process);
  CloseHandle(write_end);
  if (streams == Streams::apart) CloseHandle(error_write_end);
  if (null_input != INVALID_HANDLE_VALUE) CloseHandle(null_input);
  if (start_error != ERROR_SUCCESS) {
    CloseHandle(read_end);
    if (error_read_end != nullptr) CloseHandle(error_read_end);
    throw std::runtime_error("CreateProcessW failed for " + std::string(KORVEN_BINARY) +
                             ": error " + std::to_string(start_error));
  }
  ProgramResult result;
  if (streams == Streams::apart) {
    // Both pipes are read at once, so that the child never waits on a full one.
    std::thread error_reader([&result, error_read_end] { result.error = drain(error_read_end); });
    result.output = drain(read_end);
    error_reader.join();
    CloseHandle(error_read_end);
  } else {
    result.output = drain(read_end);
  }
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  result.exit_code = static_cast<int>(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.output = with_posix_line_ends(result.output);
  result.error = with_posix_line_ends(result.error);
  return result;
}

ProgramResult run_korven_on_terminal(const std::string&, const std::vector<std::string>&, int,
                                     int) {
  ADD_FAILURE() << "a pseudo-terminal run needs a POSIX system; this test does not apply here";
  return {};
}

}  // namespace korven::testing
