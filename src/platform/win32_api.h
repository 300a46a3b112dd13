// The Win32 headers as the Windows host uses them, and the conversions at
// the boundary between the program's UTF-8 text and the system's UTF-16.
// Only src/platform/win32_* include this header: <windows.h> defines
// macros (RemoveDirectory, min, max) that would rename the program's own
// names elsewhere.
#ifndef ZAM_PLATFORM_WIN32_API_H_
#define ZAM_PLATFORM_WIN32_API_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef RemoveDirectory

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace zam {

// UTF-8 to UTF-16. Bytes that are not UTF-8 are taken as the ANSI code page
// (names written by older programs), so that every text converts.
std::wstring Widen(std::string_view text);
// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string Narrow(std::wstring_view text);

// The IoError for a GetLastError() code.
IoError IoErrorFromWin32(DWORD code);

// FILETIME (100 ns since 1601) to seconds since 1970 and back.
int64_t UnixFromFileTime(const FILETIME& ft);
FILETIME FileTimeFromUnix(int64_t t);

}  // namespace zam

#endif  // ZAM_PLATFORM_WIN32_API_H_
