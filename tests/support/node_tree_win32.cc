// Processes of the end-to-end tests on Windows: CreateProcessW with the
// standard handles on temporary files.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#undef RemoveDirectory

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>

#include "platform/argv_quote.h"
#include "support/node_tree.h"

namespace zam::testing {

namespace {

// The first call measures and the second converts. The lengths are passed explicitly, so the
// result has no terminator counted in its size. Empty input returns early because
// MultiByteToWideChar rejects a length of 0.
std::wstring Wide(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()),
                              nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()),
                      out.data(), n);
  return out;
}

std::wstring Upper(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towupper(c));
  return s;
}

// An inheritable temporary file in the temporary directory (not in the
// tree, whose listings the tests check), gone when the last handle closes.
HANDLE TempFile() {
  wchar_t dir[MAX_PATH + 1];
  wchar_t path[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  // A result above MAX_PATH is the size the buffer would have needed, not a path length. With 0 as
  // its third argument GetTempFileNameW also creates the file, which is why CREATE_ALWAYS below
  // opens an existing one.
  if (n == 0 || n > MAX_PATH || GetTempFileNameW(dir, L"zam", 0, path) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  // The TRUE makes the handle inheritable, which the child needs in order to use it as a standard
  // handle.
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  return CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &sa, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                     nullptr);
}

std::string ReadAll(HANDLE h) {
  std::string data;
  if (h == INVALID_HANDLE_VALUE) return data;
  LARGE_INTEGER zero = {};
  // The child writes through an inherited handle to the same file object, so the file pointer
  // stands after its output until it is moved back.
  SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) {
    data.append(buf, got);
  }
  return data;
}

// This process's environment with `env` set in it, as a block for
// CreateProcessW (names compare without regard to case).
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& env) {
  std::map<std::wstring, std::wstring> vars;  // upper-case name -> "N=V"
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* p = block; p != nullptr && *p != L'\0';
       p += wcslen(p) + 1) {
    std::wstring entry(p);
    size_t eq = entry.find(L'=', 1);  // "=C:=C:\x" names start with '='
    if (eq == std::wstring::npos) continue;
    // The key is upper-case only for matching; the entry keeps its own spelling. If the process
    // has "Path=C:\a" and env sets "PATH" to "x", both use the key PATH and the block holds just
    // "PATH=x".
    vars[Upper(entry.substr(0, eq))] = entry;
  }
  if (block != nullptr) FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : env) {
    std::wstring n = Wide(name);
    vars[Upper(n)] = n + L"=" + Wide(value);
  }
  std::wstring out;
  for (const auto& [unused, entry] : vars) {
    out += entry;
    out += L'\0';
  }
  // Each entry ends with its own null, and this extra one marks the end of the block.
  out += L'\0';
  return out;
}

}  // namespace

// Owned by one ZamProcess. A null process means that the start failed or that Wait has already
// collected the exit code; the output handles stay open until the destructor in either case.
struct ZamProcess::Handles {
  HANDLE process = nullptr;
  DWORD pid = 0;
  HANDLE out = INVALID_HANDLE_VALUE;
  HANDLE err = INVALID_HANDLE_VALUE;
};

ZamProcess::ZamProcess(std::unique_ptr<Handles> handles)
    : handles_(std::move(handles)) {}

ZamProcess::ZamProcess(ZamProcess&& other) noexcept = default;

ZamProcess::~ZamProcess() {
  if (!handles_) return;
  if (handles_->process != nullptr) {
    TerminateProcess(handles_->process, 128 + 9);
    // TerminateProcess only requests the end and returns at once. The wait makes sure the child is
    // gone before the destructor returns.
    WaitForSingleObject(handles_->process, INFINITE);
    CloseHandle(handles_->process);
  }
  if (handles_->out != INVALID_HANDLE_VALUE) CloseHandle(handles_->out);
  if (handles_->err != INVALID_HANDLE_VALUE) CloseHandle(handles_->err);
}

int ZamProcess::pid() const {
  return handles_ ? static_cast<int>(handles_->pid) : -1;
}

// Windows has no signal to deliver, so every value ends the process at once. The exit code follows
// the POSIX form: signal 9 gives 137.
void ZamProcess::Kill(int signal) {
  if (handles_ && handles_->process != nullptr) {
    TerminateProcess(handles_->process, static_cast<UINT>(128 + signal));
  }
}

bool ZamProcess::WaitForExit(int seconds) {
  if (!handles_ || handles_->process == nullptr) return true;
  // The timeout is in milliseconds, so 5 seconds become 5000. The process handle stays open, so
  // Wait can still fetch the exit code afterwards.
  return WaitForSingleObject(handles_->process, static_cast<DWORD>(seconds) *
                                                    1000) != WAIT_TIMEOUT;
}

// Blocks without a time limit until the child exits. A second call finds process null, leaves
// exit_code at its default and reads the same output again, since ReadAll rewinds.
ZamRun ZamProcess::Wait() {
  ZamRun run;
  if (!handles_) return run;
  Handles& h = *handles_;
  if (h.process != nullptr) {
    WaitForSingleObject(h.process, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(h.process, &code)) {
      run.exit_code = static_cast<int>(code);
    }
    CloseHandle(h.process);
    h.process = nullptr;
  }
  run.out = ReadAll(h.out);
  run.err = ReadAll(h.err);
  return run;
}

ZamProcess NodeTree::Start(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env,
                           std::string_view input) const {
  auto handles = std::make_unique<ZamProcess::Handles>();
  std::wstring dir = Wide(root_);
  // Files, not pipes: a child that writes a lot never blocks on a pipe
  // nobody reads yet.
  handles->out = TempFile();
  handles->err = TempFile();
  HANDLE in = TempFile();
  if (in != INVALID_HANDLE_VALUE) {
    DWORD put = 0;
    // Empty input skips the write, and the child reads end of file at once.
    if (!input.empty() &&
        (!WriteFile(in, input.data(), static_cast<DWORD>(input.size()), &put,
                    nullptr) ||
         put != input.size())) {
      ADD_FAILURE() << "cannot stage standard input";
    }
    LARGE_INTEGER zero = {};
    // The child shares this file pointer, so without the rewind it would begin reading at the end
    // of the input.
    SetFilePointerEx(in, zero, nullptr, FILE_BEGIN);
  }
  std::string program = ZamBinary();
  std::replace(program.begin(), program.end(), '/', '\\');
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::wstring line = Wide(WindowsCommandLine(argv));
  // CreateProcessW may modify the command line in place, so it gets this writable, null-terminated
  // buffer rather than a constant string.
  line.push_back(L'\0');
  std::wstring app = Wide(program);
  std::wstring block = EnvironmentBlock(env);

  STARTUPINFOW si = {};
  si.cb = sizeof si;
  // Without this flag the three handles set below would be ignored.
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = handles->out;
  si.hStdError = handles->err;
  PROCESS_INFORMATION pi = {};
  // Only the three standard handles are inheritable: the host opens every
  // file without inheritance, so a lock the test holds stays the test's.
  if (!CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT, block.data(), dir.c_str(),
                      &si, &pi)) {
    // After a failed start process stays null, so WaitForExit returns true at once and Wait does
    // not block.
    ADD_FAILURE() << "cannot start " << program << ": error " << GetLastError();
  } else {
    // Closing the thread handle does not affect the running child; only the process handle is
    // needed later.
    CloseHandle(pi.hThread);
    handles->process = pi.hProcess;
    handles->pid = pi.dwProcessId;
  }
  // The child holds its own inherited handle, so the input file lasts until that one is closed
  // too.
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  return ZamProcess(std::move(handles));
}

}  // namespace zam::testing
