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

// What the file or directory open as `handle` is, with its identity: the
// volume serial number as the device, the 64-bit file index as the inode
// (on ReFS, whose ids are 128 bits wide, the index alone may in rare cases
// be another file's too).
[[nodiscard]] IoError DiskHandleInfo(HANDLE handle, FileInfo* info);
// DiskHandleInfo(), or a character device (is_device) or a pipe
// (is_special).
[[nodiscard]] IoError HandleInfo(HANDLE handle, FileInfo* info);

class Win32File : public File {
 public:
  // Takes ownership of `handle`.
  Win32File(HANDLE handle, bool writable, bool append);
  ~Win32File() override;
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  IoError Read(void* buf, size_t n, size_t* got) override;
  IoError Write(const void* buf, size_t n, size_t* put) override;
  // WriteFile() at the offset an OVERLAPPED gives.
  IoError WriteAt(uint64_t offset, const void* buf, size_t n,
                  size_t* put) override;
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
  // Without the identity, as Stat() gives none.
  IoError Info(FileInfo* info) override;

 private:
  // At `offset`, or at the end or the position for the two offsets the
  // .cc names.
  IoError WriteFrom(uint64_t offset, const void* buf, size_t n, size_t* put);

  HANDLE handle_;
  bool writable_;
  bool append_;
};

}  // namespace zam

#endif  // ZAM_PLATFORM_WIN32_FILE_H_
