// File access shared by the area formats: the mapping of host errors to
// library codes and the region lock that keeps other processes out of an
// area while it is being changed. Positioned reads and writes (ReadAt,
// WriteAt) are core/file_ops.h's.
#ifndef ZAM_MSGAPI_BASE_IO_H_
#define ZAM_MSGAPI_BASE_IO_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/file_ops.h"
#include "msgapi/msgapi_error.h"
#include "platform/host.h"

namespace zam {

// The library code for a failed host operation: kNoSpace is kDiskFull,
// kSharingViolation kBusy, kNotFound kNotFound, everything else
// kAccessDenied (the library has no code for a plain I/O failure).
MsgApiError ErrorFromIo(IoError e);

// An exclusive lock on bytes [offset, offset + len) of an open file, held
// until Release() or destruction. The file must outlive the lock.
class RegionLock {
 public:
  RegionLock() = default;
  ~RegionLock() { Release(); }
  RegionLock(RegionLock&& other) noexcept;
  RegionLock& operator=(RegionLock&& other) noexcept;
  RegionLock(const RegionLock&) = delete;
  RegionLock& operator=(const RegionLock&) = delete;

  // Tries once. kSharingViolation while another handle holds an
  // overlapping lock.
  [[nodiscard]] IoError Acquire(File* file, uint64_t offset, uint64_t len);
  // Tries `tries` times, one second apart while the region is held by
  // someone else. kBusy when it stays held.
  [[nodiscard]] MsgApiError AcquireWaiting(File* file, uint64_t offset,
                                           uint64_t len, int tries);
  void Release();
  bool held() const { return file_ != nullptr; }

 private:
  File* file_ = nullptr;
  uint64_t offset_ = 0;
  uint64_t len_ = 0;
};

// How often a write that needs the area lock tries for it when the handle
// does not hold it already (one second apart).
inline constexpr int kWriteLockTries = 5;

}  // namespace zam

#endif  // ZAM_MSGAPI_BASE_IO_H_
