/*
 * Converts text, error codes and times between the program's forms and those of Win32. Both text
 * functions ask the system for the length first, then fill a string of that size, and return an
 * empty string when the length query fails. The time functions shift by kEpochDelta between ticks
 * since 1601 and seconds since 1970.
 */
#include "platform/win32_api.h"

namespace zam {

namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDelta = 116444736000000000LL;

}  // namespace

std::wstring Widen(std::string_view text) {
  if (text.empty()) return std::wstring();
  int n = static_cast<int>(text.size());
  UINT page = CP_UTF8;
  // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail here instead of being replaced, and that
  // failure selects the ANSI page. The filling call must reuse the same page and flags, or len
  // would not match.
  int len = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), n,
                                nullptr, 0);
  DWORD flags = MB_ERR_INVALID_CHARS;
  if (len <= 0) {
    page = CP_ACP;
    flags = 0;
    len = MultiByteToWideChar(page, flags, text.data(), n, nullptr, 0);
    if (len <= 0) return std::wstring();
  }
  std::wstring out(static_cast<size_t>(len), L'\0');
  MultiByteToWideChar(page, flags, text.data(), n, out.data(), len);
  return out;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return std::string();
  int n = static_cast<int>(text.size());
  int len = WideCharToMultiByte(CP_UTF8, 0, text.data(), n, nullptr, 0, nullptr,
                                nullptr);
  if (len <= 0) return std::string();
  std::string out(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), n, out.data(), len, nullptr,
                      nullptr);
  return out;
}

IoError IoErrorFromWin32(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS:
      return IoError::kOk;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NOT_READY:
    case ERROR_BAD_UNIT:
      return IoError::kNotFound;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return IoError::kSharingViolation;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
      return IoError::kAccessDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return IoError::kExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return IoError::kNoSpace;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return IoError::kInvalid;
    // Codes not listed above all become kIo, so callers cannot tell them apart.
    default:
      return IoError::kIo;
  }
}

int64_t UnixFromFileTime(const FILETIME& ft) {
  int64_t t = (static_cast<int64_t>(ft.dwHighDateTime) << 32) |
              static_cast<int64_t>(ft.dwLowDateTime);
  // One tick before 1970 leaves t = -1, which gives -(10000000 / 10000000) = -1; plain division
  // would give 0.
  t -= kEpochDelta;
  // Whole seconds, rounded towards the past also before 1970.
  return t >= 0 ? t / 10000000 : -((-t + 9999999) / 10000000);
}

FILETIME FileTimeFromUnix(int64_t t) {
  int64_t v = t * 10000000 + kEpochDelta;
  // Times before 1601 have no FILETIME and become its zero.
  if (v < 0) v = 0;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(v));
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) >> 32);
  return ft;
}

}  // namespace zam
