// An open file of the Windows host. Sharing modes are the system's own
// (CreateFileW share flags), region locks are LockFileEx() locks.
#ifndef ZAM_PLATFORM_WIN32_FILE_H_
#define ZAM_PLATFORM_WIN32_FILE_H_

#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/win32_api.h"

namespace zam {

// Opens `path` (a Windows path) as `options` ask. Every open shares
// deletion, so that a file can be renamed or removed while others read it,
// as the POSIX host allows.
std::unique_ptr<File> OpenWin32File(const std::wstring& path,
                                    const OpenOptions& options, IoError* error);

// The FileInfo of what FindFirstFileW or GetFileAttributesExW tell (no
// identity: they do not give one).
FileInfo InfoFromAttributes(DWORD attributes, DWORD size_high, DWORD size_low,
                            const FILETIME& write_time);

// What `handle` is: a character device (is_device), a pipe (is_special), or
// a file or directory with its identity (the volume serial number as the
// device, the file id as the inode; the two 64-bit halves of a 128-bit ReFS
// id folded into one).
[[nodiscard]] IoError HandleInfo(HANDLE handle, FileInfo* info);

class Win32File : public File {
 public:
  // Takes ownership of `handle`.
  Win32File(HANDLE handle, bool writable, bool append);
  // The serial number of the volume the file is on, as it was at the open
  // (wine loses it once the file's name changes).
  void set_volume(DWORD serial) {
    volume_ = serial;
    volume_known_ = true;
  }
  ~Win32File() override;
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  IoError Read(void* buf, size_t n, size_t* got) override;
  IoError Write(const void* buf, size_t n, size_t* put) override;
  IoError Seek(uint64_t offset) override;
  IoError SeekToEnd() override;
  IoError Tell(uint64_t* offset) override;
  IoError Size(uint64_t* size) override;
  IoError Truncate(uint64_t size) override;
  IoError Sync() override;
  IoError SetModTime(int64_t mtime) override;
  // Exclusive, fail-at-once locks; they need a handle open for writing.
  // Windows locks are mandatory: other handles cannot read or write a
  // locked range either.
  IoError LockRegion(uint64_t offset, uint64_t len) override;
  IoError UnlockRegion(uint64_t offset, uint64_t len) override;
  IoError Close() override;
  IoError Info(FileInfo* info) override;

 private:
  HANDLE handle_;
  bool writable_;
  bool append_;
  DWORD volume_ = 0;
  bool volume_known_ = false;
};

}  // namespace zam

#endif  // ZAM_PLATFORM_WIN32_FILE_H_
