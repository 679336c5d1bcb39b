// Console control events are delivered as the console itself delivers them: a thread started in
// the process at kernelbase's CtrlRoutine with the event, which runs the process's handlers.
// GenerateConsoleCtrlEvent reaches only Ctrl-C and Ctrl-Break, only in a console shared with
// the sender (under wine: Ctrl-C only, and only where there is a console at all, which a test
// run by ctest has not); closing the window, logging off and shutting down have no call.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/interrupted_child.h"

namespace korven::testing {

namespace {

// Carries the order from parent to restarted test program as part name, one space, argument: part
// "hold" with argument "5" travels as "hold 5".
constexpr wchar_t kPartVariable[] = L"KORVEN_TEST_CHILD_PART";

// The first call only measures and the second converts. The length is passed explicitly, so no
// terminating null is counted in the result. Empty text returns early because the API treats a
// length of 0 as an error.
std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                      nullptr, nullptr);
  return result;
}

// Wine's ntdll exports wine_get_version; the one of Windows does not.
bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The same address in every process of the session: the system's DLLs are mapped alike.
LPTHREAD_START_ROUTINE control_routine() {
  // kernel32 is asked only where kernelbase is not loaded or does not export the routine.
  for (const wchar_t* module : {L"kernelbase.dll", L"kernel32.dll"}) {
    const HMODULE handle = GetModuleHandleW(module);
    if (handle == nullptr) continue;
    if (FARPROC routine = GetProcAddress(handle, "CtrlRoutine")) {
      return reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine));
    }
  }
  return nullptr;
}

}  // namespace

const std::vector<SystemInterrupt>& system_interrupts() {
  // The exit codes a POSIX shell shows for the signal of the same meaning.
  static const std::vector<SystemInterrupt> interrupts = {
      {"CtrlC", CTRL_C_EVENT, InterruptEnd::kExitCode, 130},
      {"CtrlBreak", CTRL_BREAK_EVENT, InterruptEnd::kExitCode, 130},
      {"ConsoleClosed", CTRL_CLOSE_EVENT, InterruptEnd::kExitCode, 129},
      {"Logoff", CTRL_LOGOFF_EVENT, InterruptEnd::kExitCode, 143},
      {"Shutdown", CTRL_SHUTDOWN_EVENT, InterruptEnd::kExitCode, 143},
  };
  return interrupts;
}

// This and termination_request() pick by position, so CtrlC must stay first in the list and
// CtrlBreak second.
const SystemInterrupt& keyboard_interrupt() { return system_interrupts()[0]; }
const SystemInterrupt& termination_request() { return system_interrupts()[1]; }

std::string why_an_ignored_interrupt_hides_the_rest() {
  if (!under_wine()) return "";
  return "wine's console dispatcher drops every event, not only Ctrl-C, in a process that "
         "ignores Ctrl-C";
}

// Any code but CTRL_C_EVENT, kNoneIgnored included, clears the ignore flag, even one inherited
// from the parent.
void start_child_with_default_interrupts(int ignored) {
  // Only Ctrl-C can be ignored from the start: the flag is inherited, as a process started with
  // CREATE_NEW_PROCESS_GROUP has it set.
  SetConsoleCtrlHandler(nullptr, ignored == CTRL_C_EVENT ? TRUE : FALSE);
  // Without this a crashing child could stop at an error dialog and not end until the wait runs
  // out.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

bool run_child_part_if_asked(std::string_view name, ChildPart part) {
  wchar_t value[32768];
  const DWORD length = GetEnvironmentVariableW(kPartVariable, value, 32768);
  // 0 means the variable is not set, as in an ordinary test run, which then goes on to its tests.
  if (length == 0 || length >= 32768) return false;
  const std::string asked = narrow(std::wstring(value, length));
  // The space must follow the name directly, so "hold" does not match "hold_long 5". An empty
  // argument still matches, since its space is there.
  if (asked.compare(0, name.size(), name) != 0 || asked.size() <= name.size() ||
      asked[name.size()] != ' ') {
    return false;
  }
  std::fflush(nullptr);
  // The process ends here, during static initialization, so main() and the tests do not run in the
  // child.
  ExitProcess(static_cast<UINT>(part(std::string_view(asked).substr(name.size() + 1))));
}

struct InterruptedChild::Handles {
  HANDLE process = nullptr;
  HANDLE orders = nullptr;   // the write end
  HANDLE reports = nullptr;  // the read end
  bool waited = false;
  ChildEnd end;
};

InterruptedChild::InterruptedChild(std::string_view name, ChildPart, const std::string& argument)
    : handles_(new Handles) {
  // Both pipes are made inheritable so that the child can receive its ends.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE orders_read = nullptr;
  HANDLE reports_write = nullptr;
  if (!CreatePipe(&orders_read, &handles_->orders, &inherited, 0) ||
      !CreatePipe(&handles_->reports, &reports_write, &inherited, 0)) {
    throw std::runtime_error("CreatePipe");
  }
  // The parent's ends are taken out of inheritance again. Otherwise the child would hold a write
  // end of its own orders pipe and could never read to its end.
  SetHandleInformation(handles_->orders, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(handles_->reports, HANDLE_FLAG_INHERIT, 0);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // The child's C runtime opens these two as descriptors 0 and 1, which are kChildOrders and
  // kChildReports.
  startup.hStdInput = orders_read;
  startup.hStdOutput = reports_write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // Set in this process's own environment, because the child gets a copy of it (the null
  // environment below), and removed right after the start so that no later process takes the part
  // for its own.
  SetEnvironmentVariableW(kPartVariable, wide(std::string(name) + " " + argument).c_str());
  const BOOL started = CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  // Read before the next calls can overwrite it.
  const DWORD error = GetLastError();
  SetEnvironmentVariableW(kPartVariable, nullptr);
  // The child now has its own copies. Were reports_write kept open here, reading the reports would
  // block after the child's end instead of failing.
  CloseHandle(orders_read);
  CloseHandle(reports_write);
  if (!started) throw std::runtime_error("CreateProcessW: error " + std::to_string(error));
  CloseHandle(process.hThread);
  handles_->process = process.hProcess;
}

InterruptedChild::~InterruptedChild() {
  // A child nobody waited for is ended first; wait() then returns once it is gone, before the
  // handles are closed.
  if (!handles_->waited) {
    TerminateProcess(handles_->process, 255);
    wait();
  }
  CloseHandle(handles_->orders);
  CloseHandle(handles_->reports);
  CloseHandle(handles_->process);
  delete handles_;
}

void InterruptedChild::order(char order) {
  DWORD written = 0;
  // The result is ignored: once the child's read end is gone the write fails and the order is
  // lost.
  WriteFile(handles_->orders, &order, 1, &written, nullptr);
}

// Reads byte by byte so that nothing after `last` is taken: from "ab.c" with '.', this returns
// "ab." and leaves "c" for the next call.
std::string InterruptedChild::reports_until(char last) {
  std::string reports;
  char report = 0;
  DWORD got = 0;
  while (reports.empty() || reports.back() != last) {
    if (!ReadFile(handles_->reports, &report, 1, &got, nullptr) || got == 0) break;
    reports += report;
  }
  return reports;
}

// Runs to the child's end as long as no report is a zero byte, which would stop it early.
std::string InterruptedChild::rest_of_reports() { return reports_until('\0'); }

Delivery InterruptedChild::interrupt(int code) {
  const LPTHREAD_START_ROUTINE routine = control_routine();
  if (routine == nullptr) return {false, "neither kernelbase nor kernel32 has CtrlRoutine"};
  void* event = reinterpret_cast<void*>(static_cast<ULONG_PTR>(code));
  // The event code travels as the thread's parameter, the value itself in place of a pointer.
  const HANDLE thread =
      CreateRemoteThread(handles_->process, nullptr, 0, routine, event, 0, nullptr);
  if (thread == nullptr) {
    return {false, "CreateRemoteThread: error " + std::to_string(GetLastError())};
  }
  // Closing the handle does not stop the thread. Delivered means that it was started, not that the
  // handlers have finished; wait() shows the outcome.
  CloseHandle(thread);
  return {true, ""};
}

ChildEnd InterruptedChild::wait() {
  // The result is kept, so a second call returns it at once.
  if (handles_->waited) return handles_->end;
  handles_->waited = true;
  if (WaitForSingleObject(handles_->process, kEndWithin * 1000) == WAIT_TIMEOUT) {
    TerminateProcess(handles_->process, 255);
    WaitForSingleObject(handles_->process, INFINITE);
    // Replaces the 255 given to TerminateProcess, so a timeout is not mistaken for an exit code of
    // the child.
    handles_->end.exit_code = kNotEnded;
    return handles_->end;
  }
  DWORD code = 0;
  GetExitCodeProcess(handles_->process, &code);
  // signal_number stays 0 here. A crash shows as a negative code: an access violation, 0xC0000005,
  // becomes -1073741819.
  handles_->end.exit_code = static_cast<int>(code);
  return handles_->end;
}

}  // namespace korven::testing
