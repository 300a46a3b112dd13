#include "platform/win32_host.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/argv_quote.h"
#include "platform/path_text.h"
#include "platform/win32_api.h"
#include "platform/win32_file.h"

namespace zam {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool EndsWithSeparator(std::string_view path) {
  return !path.empty() && IsSeparator(path.back()) &&
         !(path.size() == 3 && HasDriveLetter(path));
}

std::string_view WithoutTrailingSeparators(std::string_view path) {
  while (path.size() > 1 && IsSeparator(path.back()) &&
         !(path.size() == 3 && HasDriveLetter(path))) {
    path.remove_suffix(1);
  }
  return path;
}

// The last component is the DOS null device ("NUL", any case).
bool NamesNullDevice(std::string_view path) {
  size_t slash = path.find_last_of("/\\:");
  std::string_view last =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.size() != 3) return false;
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
  return up(last[0]) == 'N' && up(last[1]) == 'U' && up(last[2]) == 'L';
}

// The last component is a DOS device name ("CON", "AUX", "COM1", "LPT2",
// also with an extension): opening it reaches the device, whatever the
// directory.
bool NamesDosDevice(std::string_view path) {
  size_t slash = path.find_last_of("/\\:");
  std::string_view last =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  last = last.substr(0, last.find('.'));
  while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
  std::string up;
  for (char c : last) up += c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  if (up == "CON" || up == "PRN" || up == "AUX" || up == "NUL" ||
      up == "CONIN$" || up == "CONOUT$") {
    return true;
  }
  return up.size() == 4 &&
         (up.compare(0, 3, "COM") == 0 || up.compare(0, 3, "LPT") == 0) &&
         up[3] >= '1' && up[3] <= '9';
}

// "\\.\" and "\\?\GLOBALROOT" paths name devices and pipes, which an
// open for a look at them would connect to.
bool NamesDeviceNamespace(std::string_view path) {
  return path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
         path[2] == '.' && IsSeparator(path[3]);
}

IoError LastError() { return IoErrorFromWin32(GetLastError()); }

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` only to look at it: an open for attributes alone is never
// refused by another open's sharing mode. FILE_FLAG_BACKUP_SEMANTICS lets
// it open directories too.
HANDLE OpenForAttributes(const std::wstring& path, bool follow_links) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (!follow_links) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                     OPEN_EXISTING, flags, nullptr);
}

// True for a reparse point that stands for another name: a symbolic link
// or a junction.
bool IsLinkReparseTag(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT);
}

// Marks the open file `h` for deletion: POSIX semantics (the name is free
// at once) where the file system has them, else the classic delete on
// last close.
bool DeleteByHandle(HANDLE h) {
  FILE_DISPOSITION_INFO_EX info = {};
  info.Flags = FILE_DISPOSITION_FLAG_DELETE |
               FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
               FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE;
  // FileDispositionInfoEx (Windows 10), by number: the headers name it
  // only for builds that require Windows 10.
  constexpr auto kDispositionEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
  if (SetFileInformationByHandle(h, kDispositionEx, &info, sizeof info)) {
    return true;
  }
  FILE_DISPOSITION_INFO plain = {};
  plain.DeleteFile = TRUE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &plain,
                                    sizeof plain) != 0;
}

// Renames `src` over `dst` with POSIX semantics (FileRenameInfoEx,
// Windows 10 1607 and later, NTFS): the name changes hands at once, also
// while others have `dst` open. False where the system or the file system
// has them not.
bool PosixRenameReplacing(const std::wstring& src, const std::wstring& dst) {
  HANDLE h = CreateFileW(src.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // The layout of FILE_RENAME_INFO with its Flags member (the headers
  // give it only for builds that require Windows 10).
  struct RenameInfo {
    DWORD flags;
    HANDLE root;
    DWORD name_bytes;
    WCHAR name[1];
  };
  constexpr DWORD kReplaceIfExists = 0x1;
  constexpr DWORD kPosixSemantics = 0x2;
  constexpr auto kRenameEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(dst.c_str(), static_cast<DWORD>(full.size()),
                             full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n);
    n = GetFullPathNameW(dst.c_str(), n, full.data(), nullptr);
  }
  bool done = false;
  if (n > 0 && n < full.size()) {
    full.resize(n);
    std::vector<unsigned char> buf(sizeof(RenameInfo) +
                                   full.size() * sizeof(WCHAR));
    auto* info = reinterpret_cast<RenameInfo*>(buf.data());
    info->flags = kReplaceIfExists | kPosixSemantics;
    info->root = nullptr;
    info->name_bytes = static_cast<DWORD>(full.size() * sizeof(WCHAR));
    std::copy(full.begin(), full.end(), info->name);
    done = SetFileInformationByHandle(h, kRenameEx, info,
                                      static_cast<DWORD>(buf.size())) != 0;
  }
  CloseHandle(h);
  return done;
}

// Replaces `dst`, which another handle keeps open, by `src` where the
// plain replace refuses it (the classic rename never replaces an open
// file): POSIX semantics where there are any, else the open file is
// renamed aside (every open of ours shares deletion), `src` takes its
// name and the file aside is deleted (gone when its last handle closes).
IoError ReplaceOpenFile(const std::wstring& src, const std::wstring& dst) {
  DWORD target = GetFileAttributesW(dst.c_str());
  // A read-only file or a directory is refused for what it is, not for
  // being open.
  if (target == INVALID_FILE_ATTRIBUTES ||
      (target & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return IoError::kAccessDenied;
  }
  if (PosixRenameReplacing(src, dst)) return IoError::kOk;
  std::wstring aside;
  for (int i = 0;; ++i) {
    aside = dst + L".~zd" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(i);
    if (MoveFileExW(dst.c_str(), aside.c_str(), 0)) break;
    DWORD code = GetLastError();
    if ((code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) && i < 8) {
      continue;
    }
    // A holder that does not share deletion (another program) keeps the
    // name: a sharing violation, which the caller may wait out.
    if (code == ERROR_ACCESS_DENIED) return IoError::kSharingViolation;
    return IoErrorFromWin32(code);
  }
  if (!MoveFileExW(src.c_str(), dst.c_str(), 0)) {
    IoError e = LastError();
    MoveFileExW(aside.c_str(), dst.c_str(), 0);
    return e;
  }
  HANDLE h = CreateFileW(aside.c_str(), DELETE, kShareAll, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    (void)DeleteByHandle(h);
    CloseHandle(h);
  }
  return IoError::kOk;
}

// Names equal but for the case of ASCII letters.
bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'a' && x <= L'z') x = x - L'a' + L'A';
    if (y >= L'a' && y <= L'z') y = y - L'a' + L'A';
    if (x != y) return false;
  }
  return true;
}

// The last component of `path` as the directory stores it; empty when
// nothing has that name.
std::wstring StoredName(const std::wstring& path) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW(path.c_str(), FindExInfoBasic, &fd,
                              FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return std::wstring();
  FindClose(h);
  return fd.cFileName;
}

void WriteAll(DWORD which, std::string_view text) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  while (!text.empty()) {
    DWORD w = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(text.size(), 1u << 20));
    if (!WriteFile(h, text.data(), want, &w, nullptr) || w == 0) return;
    text.remove_prefix(w);
  }
}

// Starts `command_line` (with `application` when known) in `directory`
// (this process's when empty) and waits for it.
int RunAndWait(const std::wstring& application, std::wstring command_line,
               const std::wstring& directory) {
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi = {};
  command_line.push_back(L'\0');
  // Handles are inherited only so that the child writes to our console or
  // pipes: the program opens every file without inheritance.
  if (!CreateProcessW(application.empty() ? nullptr : application.c_str(),
                      command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &si,
                      &pi)) {
    return -1;
  }
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  int result =
      GetExitCodeProcess(pi.hProcess, &code) ? static_cast<int>(code) : -1;
  CloseHandle(pi.hProcess);
  return result;
}

}  // namespace

Win32Host::Win32Host() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::unique_ptr<File> Win32Host::Open(std::string_view path,
                                      const OpenOptions& options,
                                      IoError* error) {
  IoError ignored;
  if (error == nullptr) error = &ignored;
  if (path.empty()) {
    *error = IoError::kNotFound;
    return nullptr;
  }
  if (EndsWithSeparator(path)) {
    *error = IoError::kAccessDenied;  // a directory, not a file
    return nullptr;
  }
  if (NamesNullDevice(path)) path = "NUL";
  return OpenWin32File(Widen(path), options, error);
}

IoError Win32Host::Rename(std::string_view from, std::string_view to,
                          bool replace) {
  if (NamesNullDevice(from) || NamesNullDevice(to)) {
    return IoError::kAccessDenied;
  }
  std::wstring src = Widen(WithoutTrailingSeparators(from));
  std::wstring dst = Widen(WithoutTrailingSeparators(to));
  DWORD attributes = GetFileAttributesW(src.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  // MoveFileExW renames a file to another case of its own name in place,
  // with or without replacing.
  DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    flags |= MOVEFILE_COPY_ALLOWED;
  }
  if (!MoveFileExW(src.c_str(), dst.c_str(), flags)) {
    DWORD code = GetLastError();
    if (replace && code == ERROR_ACCESS_DENIED &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        !SameTextIgnoringCase(src, dst)) {
      return ReplaceOpenFile(src, dst);
    }
    return IoErrorFromWin32(code);
  }
  if (!SameTextIgnoringCase(src, dst) || src == dst) return IoError::kOk;
  // Only the letters change. NTFS takes them in the call above; some file
  // systems (and wine) keep the stored name: then through a name of our
  // own, beside it, so that the file never leaves its directory.
  std::wstring stored = StoredName(dst);
  std::wstring wanted = dst.substr(dst.find_last_of(L"\\/:") + 1);
  if (stored.empty() || stored == wanted) return IoError::kOk;
  std::wstring step = dst + L".~zr" + std::to_wstring(GetCurrentProcessId());
  if (!MoveFileExW(dst.c_str(), step.c_str(), 0)) return LastError();
  if (!MoveFileExW(step.c_str(), dst.c_str(), 0)) {
    IoError e = LastError();
    MoveFileExW(step.c_str(), src.c_str(), 0);
    return e;
  }
  return IoError::kOk;
}

IoError Win32Host::Remove(std::string_view path) {
  if (NamesNullDevice(path)) return IoError::kAccessDenied;
  std::wstring w = Widen(WithoutTrailingSeparators(path));
  DWORD attributes = GetFileAttributesW(w.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return IoError::kAccessDenied;
  // POSIX delete semantics free the name at once, also while others keep
  // the file open (host.h); where the file system has them not (FAT, older
  // Windows), the plain delete frees it when the last handle closes.
  HANDLE h = CreateFileW(w.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  IoError e = DeleteByHandle(h) ? IoError::kOk : LastError();
  CloseHandle(h);
  return e;
}

IoError Win32Host::Stat(std::string_view path, FileInfo* info) {
  if (NamesDosDevice(path)) {
    *info = FileInfo();
    info->is_device = true;
    info->writable = true;
    return IoError::kOk;
  }
  if (path.empty()) return IoError::kNotFound;
  std::wstring w = Widen(WithoutTrailingSeparators(path));
  // No open for the identity: under wine an open costs fifteen times a
  // look at the attributes, and an outbound of thousands of files is
  // looked at one by one.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &data)) {
    IoError e = LastError();
    // A name the system cannot take names nothing.
    return e == IoError::kInvalid ? IoError::kNotFound : e;
  }
  *info = InfoFromAttributes(data.dwFileAttributes, data.nFileSizeHigh,
                             data.nFileSizeLow, data.ftLastWriteTime);
  // "DIR\" names only a directory.
  if (EndsWithSeparator(path) && !info->is_directory) return IoError::kNotFound;
  return IoError::kOk;
}

IoError Win32Host::LinkStat(std::string_view path, FileInfo* info) {
  if (path.empty() || NamesDosDevice(path) || NamesDeviceNamespace(path)) {
    return Stat(path, info);
  }
  std::wstring w = Widen(WithoutTrailingSeparators(path));
  // The attributes of the name itself: only a reparse point is opened.
  DWORD attributes = GetFileAttributesW(w.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return Stat(path, info);
  }
  HANDLE h = OpenForAttributes(w, /*follow_links=*/false);
  if (h == INVALID_HANDLE_VALUE) return Stat(path, info);
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  bool link =
      GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
      IsLinkReparseTag(tag.FileAttributes, tag.ReparseTag);
  CloseHandle(h);
  if (!link) return Stat(path, info);
  if (Stat(path, info) != IoError::kOk) {
    *info = FileInfo();
    info->is_special = true;  // dangling: nothing to read there
  }
  info->is_symlink = true;
  return IoError::kOk;
}

std::string Win32Host::ResolvedPath(std::string_view path) {
  if (path.empty() || NamesDosDevice(path) || NamesDeviceNamespace(path)) {
    return std::string(path);
  }
  HANDLE h = OpenForAttributes(Widen(WithoutTrailingSeparators(path)),
                               /*follow_links=*/true);
  if (h == INVALID_HANDLE_VALUE) return std::string(path);
  std::wstring final_path(MAX_PATH, L'\0');
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  DWORD n = GetFinalPathNameByHandleW(
      h, final_path.data(), static_cast<DWORD>(final_path.size()), kFlags);
  if (n >= final_path.size()) {
    final_path.resize(n);
    n = GetFinalPathNameByHandleW(h, final_path.data(), n, kFlags);
  }
  CloseHandle(h);
  if (n == 0 || n >= final_path.size()) return std::string(path);
  final_path.resize(n);
  // "\\?\C:\..." and "\\?\UNC\server\share\...": the plain forms,
  // which every program reads.
  std::wstring_view v(final_path);
  if (v.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    return "\\\\" + Narrow(v.substr(8));
  }
  if (v.rfind(L"\\\\?\\", 0) == 0) v.remove_prefix(4);
  return Narrow(v);
}

IoError Win32Host::CopyPermissions(std::string_view from, std::string_view to) {
  std::wstring src = Widen(WithoutTrailingSeparators(from));
  std::wstring dst = Widen(WithoutTrailingSeparators(to));
  DWORD had = GetFileAttributesW(src.c_str());
  if (had == INVALID_FILE_ATTRIBUTES) return LastError();
  DWORD has = GetFileAttributesW(dst.c_str());
  if (has == INVALID_FILE_ATTRIBUTES) return LastError();
  constexpr DWORD kCopied = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  constexpr DWORD kSettable = kCopied | FILE_ATTRIBUTE_READONLY |
                              FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;
  DWORD want = (has & kSettable & ~kCopied) | (had & kCopied);
  if (want == (has & kSettable)) return IoError::kOk;
  if (want == 0) want = FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesW(dst.c_str(), want) ? IoError::kOk : LastError();
}

IoError Win32Host::SetModTime(std::string_view path, int64_t mtime) {
  if (NamesNullDevice(path)) return IoError::kOk;  // nothing to stamp
  std::wstring w = Widen(WithoutTrailingSeparators(path));
  // FILE_FLAG_BACKUP_SEMANTICS lets the call stamp directories too.
  HANDLE h =
      CreateFileW(w.c_str(), FILE_WRITE_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  FILETIME ft = FileTimeFromUnix(mtime);
  IoError e = SetFileTime(h, nullptr, &ft, &ft) ? IoError::kOk : LastError();
  CloseHandle(h);
  return e;
}

IoError Win32Host::MakeDirectory(std::string_view path) {
  if (path.empty()) return IoError::kNotFound;
  std::wstring w = Widen(WithoutTrailingSeparators(path));
  if (!CreateDirectoryW(w.c_str(), nullptr)) return LastError();
  return IoError::kOk;
}

IoError Win32Host::RemoveDirectory(std::string_view path) {
  std::wstring w = Widen(WithoutTrailingSeparators(path));
  if (!RemoveDirectoryW(w.c_str())) {
    DWORD code = GetLastError();
    if (code == ERROR_DIR_NOT_EMPTY) return IoError::kIo;
    if (code == ERROR_DIRECTORY) return IoError::kNotFound;
    return IoErrorFromWin32(code);
  }
  return IoError::kOk;
}

IoError Win32Host::ListDirectory(std::string_view dir,
                                 std::vector<DirEntry>* out) {
  return ListMatching(
      dir, [](std::string_view) { return true; }, out);
}

IoError Win32Host::ListMatching(
    std::string_view dir, const std::function<bool(std::string_view)>& want,
    std::vector<DirEntry>* out) {
  out->clear();
  if (dir.empty()) return IoError::kNotFound;
  std::string_view base = WithoutTrailingSeparators(dir);
  std::wstring wdir = Widen(base);
  DWORD attributes = GetFileAttributesW(wdir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    IoError e = LastError();
    return e == IoError::kInvalid ? IoError::kNotFound : e;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return IoError::kNotFound;
  std::wstring pattern = wdir;
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' &&
      pattern.back() != L':') {
    pattern += L'\\';
  }
  pattern += L'*';
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd,
                              FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    // A root directory can be truly empty.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) {
      return IoError::kOk;
    }
    return IoErrorFromWin32(code);
  }
  do {
    std::wstring_view wname(fd.cFileName);
    if (wname == L"." || wname == L"..") continue;
    std::string name = Narrow(wname);
    if (!want(name)) continue;
    FileInfo info = InfoFromAttributes(fd.dwFileAttributes, fd.nFileSizeHigh,
                                       fd.nFileSizeLow, fd.ftLastWriteTime);
    if (IsLinkReparseTag(fd.dwFileAttributes, fd.dwReserved0)) {
      // A link is listed as what it leads to, as on POSIX.
      std::string full(base);
      if (!full.empty() && !IsSeparator(full.back()) && full.back() != ':') {
        full += '\\';
      }
      full += name;
      if (Stat(full, &info) != IoError::kOk) {
        info = FileInfo();
        info.is_special = true;  // dangling: nothing to read there
      }
      info.is_symlink = true;
    }
    out->push_back(DirEntry{std::move(name), info});
  } while (FindNextFileW(h, &fd));
  DWORD code = GetLastError();
  FindClose(h);
  if (code != ERROR_NO_MORE_FILES) {
    out->clear();
    return IoErrorFromWin32(code);
  }
  std::sort(out->begin(), out->end(), [](const DirEntry& a, const DirEntry& b) {
    return a.name < b.name;
  });
  return IoError::kOk;
}

std::string Win32Host::FullPath(std::string_view path) {
  return NormalFullPath(path, CurrentDirectory(), '\\');
}

std::string Win32Host::CurrentDirectory() {
  if (!cwd_.empty()) return cwd_;
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return ".";
  std::wstring buf(n, L'\0');
  DWORD got = GetCurrentDirectoryW(n, buf.data());
  if (got == 0 || got >= n) return ".";
  buf.resize(got);
  cwd_ = Narrow(buf);
  return cwd_;
}

std::string Win32Host::HostPath(std::string_view path) {
  std::string full = FullPath(path);
  std::replace(full.begin(), full.end(), '/', '\\');
  return full;
}

int64_t Win32Host::Now() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return UnixFromFileTime(ft);
}

CivilTime Win32Host::LocalTime(int64_t t) {
  // The C runtime reads %TZ% (POSIX-like "MSK-3") and otherwise the
  // system's time zone; read again each time, as $TZ may change.
  _tzset();
  __time64_t tt = static_cast<__time64_t>(t);
  struct tm tm = {};
  CivilTime c;
  if (_localtime64_s(&tm, &tt) != 0) return c;
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  c.weekday = tm.tm_wday;
  c.yearday = tm.tm_yday;
  return c;
}

int64_t Win32Host::FromLocalTime(const CivilTime& c) {
  _tzset();
  struct tm tm = {};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(_mktime64(&tm));
}

void Win32Host::SleepSeconds(int seconds) {
  if (seconds > 0) Sleep(static_cast<DWORD>(seconds) * 1000);
}

int Win32Host::RunProgram(const std::vector<std::string>& argv,
                          const ProcessOptions& options) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::wstring dir;
  if (!options.working_directory.empty()) {
    dir = Widen(HostPath(options.working_directory));
  }
  std::wstring application;
  const std::string& program = argv[0];
  bool has_dir = program.find_first_of("/\\") != std::string::npos ||
                 HasDriveLetter(program);
  if (has_dir) {
    // Resolved here, as a relative name means our directory, not `dir`.
    application = Widen(HostPath(program));
  } else {
    std::wstring name = Widen(program);
    DWORD n = SearchPathW(nullptr, name.c_str(), L".exe", 0, nullptr, nullptr);
    if (n == 0) return -1;
    application.assign(n, L'\0');
    DWORD got = SearchPathW(nullptr, name.c_str(), L".exe", n,
                            application.data(), nullptr);
    if (got == 0 || got >= n) return -1;
    application.resize(got);
  }
  return RunAndWait(application, Widen(WindowsCommandLine(argv)), dir);
}

int Win32Host::RunShell(const std::string& command,
                        const ProcessOptions& options) {
  std::wstring dir;
  if (!options.working_directory.empty()) {
    dir = Widen(HostPath(options.working_directory));
  }
  std::optional<std::string> comspec = GetEnv("ComSpec");
  bool have = comspec && !comspec->empty();
  std::string shell = have ? *comspec : "cmd.exe";
  // With /s the interpreter drops exactly the outer quotes and runs the
  // rest as written; /v:off keeps "!name!" plain text even where delayed
  // expansion is turned on for every interpreter.
  std::string line =
      WindowsCommandLine({shell}) + " /v:off /s /c \"" + command + "\"";
  return RunAndWait(have ? Widen(shell) : L"", Widen(line), dir);
}

std::string Win32Host::QuoteForShell(std::string_view value) const {
  return QuoteCmdArgument(value);
}

int Win32Host::ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

bool Win32Host::ProcessRunning(int pid) {
  if (pid <= 0) return true;
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                         static_cast<DWORD>(pid));
  if (h == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  bool running = !GetExitCodeProcess(h, &code) || code == STILL_ACTIVE;
  CloseHandle(h);
  return running;
}

void Win32Host::WriteStdout(std::string_view text) {
  WriteAll(STD_OUTPUT_HANDLE, text);
}

void Win32Host::WriteStderr(std::string_view text) {
  WriteAll(STD_ERROR_HANDLE, text);
}

bool Win32Host::ReadConsoleLine(std::string* line) {
  line->clear();
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  // Byte by byte, so that nothing beyond the line is taken from a shared
  // input.
  bool any = false;
  for (;;) {
    char c;
    DWORD r = 0;
    if (!ReadFile(h, &c, 1, &r, nullptr) || r == 0) return any;
    any = true;
    if (c == '\n') break;
    line->push_back(c);
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

std::optional<std::string> Win32Host::GetEnv(std::string_view name) {
  std::wstring wname = Widen(name);
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(n, L'\0');
  DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  if (got >= n) return std::nullopt;  // changed meanwhile
  value.resize(got);
  return Narrow(value);
}

}  // namespace zam
