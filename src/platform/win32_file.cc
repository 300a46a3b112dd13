/*
 * Opens files with CreateFileW and wraps the handle in a Win32File, which owns it until Close or
 * destruction. Reads and non-append writes run at the handle's file pointer, the one Seek,
 * SeekToEnd, Tell and Truncate work on; append writes and WriteAt pass an offset with the call,
 * and both kinds of write meet in WriteFrom. Failures become an IoError from the thread's last
 * error code, which has to be read before another system call replaces it.
 */
#include "platform/win32_file.h"

#include <limits>

namespace zam {

namespace {

IoError LastError() { return IoErrorFromWin32(GetLastError()); }

// Transfers are split so that a count always fits a DWORD.
constexpr size_t kMaxChunk = 1u << 30;
// WriteFrom's offsets that are no place in the file: the end, the position.
constexpr uint64_t kAtEnd = ~uint64_t{0};
// The two largest offsets serve as markers, so WriteAt must refuse ranges that reach them.
constexpr uint64_t kAtPosition = kAtEnd - 1;

// Splits the offset into the two halves Win32 takes: 0x100000005 becomes Offset 5 and OffsetHigh
// 1.
OVERLAPPED RangeStart(uint64_t offset) {
  OVERLAPPED ov = {};
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

}  // namespace

FileInfo InfoFromAttributes(DWORD attributes, DWORD size_high, DWORD size_low,
                            const FILETIME& write_time) {
  FileInfo info;
  info.is_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  info.size = info.is_directory ? 0
                                : (static_cast<uint64_t>(size_high) << 32) |
                                      static_cast<uint64_t>(size_low);
  info.mtime = UnixFromFileTime(write_time);
  info.attributes = attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem |
                                  kAttrDirectory | kAttrArchive);
  return info;
}

IoError DiskHandleInfo(HANDLE handle, FileInfo* info) {
  BY_HANDLE_FILE_INFORMATION bh;
  if (!GetFileInformationByHandle(handle, &bh)) return LastError();
  *info = InfoFromAttributes(bh.dwFileAttributes, bh.nFileSizeHigh,
                             bh.nFileSizeLow, bh.ftLastWriteTime);
  // The volume serial number and the file index together identify a file, whatever name it was
  // opened by.
  info->device = bh.dwVolumeSerialNumber;
  info->inode = (static_cast<uint64_t>(bh.nFileIndexHigh) << 32) |
                static_cast<uint64_t>(bh.nFileIndexLow);
  // A file id of zero would read as "identity unknown".
  if (info->inode == 0) info->device = 0;
  return IoError::kOk;
}

IoError HandleInfo(HANDLE handle, FileInfo* info) {
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      *info = FileInfo();
      info->is_device = true;
      info->writable = true;
      return IoError::kOk;
    case FILE_TYPE_PIPE:
      *info = FileInfo();
      info->is_special = true;
      return IoError::kOk;
    // An unknown type also lands here, so a bad handle is reported through the failing information
    // call.
    default:
      return DiskHandleInfo(handle, info);
  }
}

std::unique_ptr<File> OpenWin32File(const std::wstring& path,
                                    const OpenOptions& options,
                                    IoError* error) {
  DWORD access = 0;
  switch (options.access) {
    case Access::kRead:
      access = GENERIC_READ;
      break;
    case Access::kWrite:
      access = GENERIC_WRITE;
      break;
    case Access::kReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
  }
  // Delete sharing is granted in every mode, so an open handle does not by itself stop others from
  // renaming or removing the file; options.share governs only reading and writing.
  DWORD share = FILE_SHARE_DELETE;
  switch (options.share) {
    case Share::kDenyNone:
      share |= FILE_SHARE_READ | FILE_SHARE_WRITE;
      break;
    case Share::kDenyWrite:
      share |= FILE_SHARE_READ;
      break;
    case Share::kDenyAll:
      break;
  }
  // Truncation waits until the open has succeeded, so that a refused open
  // leaves the file as it was (CREATE_ALWAYS would also refuse hidden
  // files).
  DWORD disposition = OPEN_EXISTING;
  switch (options.disposition) {
    case Disposition::kOpenExisting:
      disposition = OPEN_EXISTING;
      break;
    case Disposition::kOpenAlways:
    case Disposition::kCreateAlways:
      disposition = OPEN_ALWAYS;
      break;
    case Disposition::kCreateNew:
      disposition = CREATE_NEW;
      break;
  }
  HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = LastError();
    return nullptr;
  }
  // A successful OPEN_ALWAYS reports an existing file only through the last error, so this must
  // come directly after the open, before GetFileType can change it.
  bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  DWORD type = GetFileType(h);
  bool writable = options.access != Access::kRead;
  // SetEndOfFile needs write access, so a read-only kCreateAlways keeps the existing content;
  // devices, pipes and newly created files have nothing to cut.
  if (options.disposition == Disposition::kCreateAlways && writable &&
      type == FILE_TYPE_DISK && existed) {
    LARGE_INTEGER zero = {};
    if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
      *error = LastError();
      // Closed only after the error has been taken, since CloseHandle may overwrite the last error
      // code.
      CloseHandle(h);
      return nullptr;
    }
  }
  *error = IoError::kOk;
  return std::make_unique<Win32File>(h, writable, options.append);
}

Win32File::Win32File(HANDLE handle, bool writable, bool append)
    : handle_(handle), writable_(writable), append_(append) {}

Win32File::~Win32File() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

IoError Win32File::Read(void* buf, size_t n, size_t* got) {
  *got = 0;
  char* p = static_cast<char*>(buf);
  while (n > 0) {
    DWORD want = static_cast<DWORD>(n < kMaxChunk ? n : kMaxChunk);
    DWORD r = 0;
    if (!ReadFile(handle_, p, want, &r, nullptr)) {
      DWORD code = GetLastError();
      // End of file and a pipe whose writer has gone both count as a normal end: the result is kOk
      // with whatever *got holds so far.
      if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) break;
      return IoErrorFromWin32(code);
    }
    if (r == 0) break;
    *got += r;
    p += r;
    n -= r;
    // A short read ends the loop, so a console or pipe hands over what it has instead of blocking
    // for the rest. Callers therefore may get fewer than n bytes with kOk.
    if (r < want) break;
  }
  return IoError::kOk;
}

IoError Win32File::Write(const void* buf, size_t n, size_t* put) {
  // Offset all ones: the end of the file at the moment of the write, so
  // that appending writers in several processes never overwrite each
  // other.
  return WriteFrom(append_ ? kAtEnd : kAtPosition, buf, n, put);
}

IoError Win32File::WriteAt(uint64_t offset, const void* buf, size_t n,
                           size_t* put) {
  // The range must end below kAtPosition. Testing n first keeps the subtraction from wrapping;
  // with n = 1 the largest offset accepted is kAtPosition - 2. Append handles are refused because
  // their writes go to the end.
  if (append_ || n >= kAtPosition || offset >= kAtPosition - n) {
    if (put != nullptr) *put = 0;
    return IoError::kInvalid;
  }
  return WriteFrom(offset, buf, n, put);
}

IoError Win32File::WriteFrom(uint64_t offset, const void* buf, size_t n,
                             size_t* put) {
  size_t done = 0;
  const char* p = static_cast<const char*>(buf);
  IoError e = IoError::kOk;
  while (done < n) {
    size_t left = n - done;
    DWORD want = static_cast<DWORD>(left < kMaxChunk ? left : kMaxChunk);
    DWORD w = 0;
    BOOL ok;
    if (offset == kAtPosition) {
      ok = WriteFile(handle_, p + done, want, &w, nullptr);
    } else {
      // The end marker is passed unchanged for each chunk, because adding done would wrap it:
      // kAtEnd + 5 is 4, near the start of the file. Real offsets advance by what has been
      // written.
      OVERLAPPED ov = RangeStart(offset == kAtEnd ? offset : offset + done);
      ok = WriteFile(handle_, p + done, want, &w, &ov);
    }
    if (!ok) {
      e = LastError();
      break;
    }
    // Success with no bytes written is taken as a full disk, which also keeps the loop from
    // running forever.
    if (w == 0) {
      e = IoError::kNoSpace;
      break;
    }
    done += w;
  }
  // The count is stored on failure too, so the caller learns how much of the buffer was written
  // before the error.
  if (put != nullptr) *put = done;
  return e;
}

IoError Win32File::Seek(uint64_t offset) {
  // Win32 takes a signed distance, so a larger offset would turn negative in the cast.
  if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return IoError::kInvalid;
  }
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) ? IoError::kOk
                                                            : LastError();
}

IoError Win32File::SeekToEnd() {
  LARGE_INTEGER zero = {};
  return SetFilePointerEx(handle_, zero, nullptr, FILE_END) ? IoError::kOk
                                                            : LastError();
}

IoError Win32File::Tell(uint64_t* offset) {
  LARGE_INTEGER zero = {};
  LARGE_INTEGER now;
  if (!SetFilePointerEx(handle_, zero, &now, FILE_CURRENT)) return LastError();
  *offset = static_cast<uint64_t>(now.QuadPart);
  return IoError::kOk;
}

IoError Win32File::Size(uint64_t* size) {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(handle_, &s)) return LastError();
  *size = static_cast<uint64_t>(s.QuadPart);
  return IoError::kOk;
}

IoError Win32File::Truncate(uint64_t size) {
  if (!writable_) return IoError::kAccessDenied;
  // SetEndOfFile cuts at the file pointer; the pointer is put back, as
  // ftruncate() leaves it.
  uint64_t was = 0;
  IoError e = Tell(&was);
  if (e != IoError::kOk) return e;
  e = Seek(size);
  if (e != IoError::kOk) return e;
  IoError cut = SetEndOfFile(handle_) ? IoError::kOk : LastError();
  // The pointer is restored even when the cut failed, and the cut's error takes precedence.
  // Cutting to 40 with the pointer at 100 leaves it at 100, past the new end.
  e = Seek(was);
  return cut != IoError::kOk ? cut : e;
}

IoError Win32File::Sync() {
  // FlushFileBuffers needs write access, so a read-only handle reports success without calling it.
  if (!writable_) return IoError::kOk;
  return FlushFileBuffers(handle_) ? IoError::kOk : LastError();
}

IoError Win32File::SetModTime(int64_t mtime) {
  FILETIME ft = FileTimeFromUnix(mtime);
  // Sets both the last access and last write times; the null leaves the creation time alone.
  return SetFileTime(handle_, nullptr, &ft, &ft) ? IoError::kOk : LastError();
}

IoError Win32File::LockRegion(uint64_t offset, uint64_t len) {
  if (!writable_) return IoError::kAccessDenied;
  if (len == 0) return IoError::kOk;
  OVERLAPPED ov = RangeStart(offset);
  // The lock is exclusive and does not wait: a range held through another handle fails at once
  // with ERROR_LOCK_VIOLATION, which becomes kSharingViolation.
  if (!LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                  0, static_cast<DWORD>(len), static_cast<DWORD>(len >> 32),
                  &ov)) {
    return LastError();
  }
  return IoError::kOk;
}

IoError Win32File::UnlockRegion(uint64_t offset, uint64_t len) {
  if (len == 0) return IoError::kOk;
  OVERLAPPED ov = RangeStart(offset);
  // The range must be exactly one that was locked; Win32 does not release part of a lock or two
  // adjacent locks in one call.
  if (!UnlockFileEx(handle_, 0, static_cast<DWORD>(len),
                    static_cast<DWORD>(len >> 32), &ov)) {
    return LastError();
  }
  return IoError::kOk;
}

IoError Win32File::Info(FileInfo* info) {
  IoError e = HandleInfo(handle_, info);
  // Stat() tells no identity (win32_host.h), and what an open file is must
  // compare with what a look at a name saw: none here either.
  info->device = 0;
  info->inode = 0;
  return e;
}

IoError Win32File::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return IoError::kOk;
  HANDLE h = handle_;
  // Cleared before closing, so that neither a second Close nor the destructor closes the handle
  // value again, even if CloseHandle fails.
  handle_ = INVALID_HANDLE_VALUE;
  return CloseHandle(h) ? IoError::kOk : LastError();
}

}  // namespace zam
