/*
 * Turns host I/O errors into library codes and wraps a byte-range lock on an open file in a
 * movable owner, whose file_ pointer is null exactly while it holds nothing.
 */
#include "msgapi/base_io.h"

namespace zam {

MsgApiError ErrorFromIo(IoError e) {
  switch (e) {
    case IoError::kOk:
      return MsgApiError::kNone;
    case IoError::kNoSpace:
      return MsgApiError::kDiskFull;
    case IoError::kSharingViolation:
      return MsgApiError::kBusy;
    case IoError::kNotFound:
      return MsgApiError::kNotFound;
    default:
      return MsgApiError::kAccessDenied;
  }
}

RegionLock::RegionLock(RegionLock&& other) noexcept
    : file_(other.file_), offset_(other.offset_), len_(other.len_) {
  // Without this the moved-from object's destructor would unlock the region the new owner relies
  // on.
  other.file_ = nullptr;
}

RegionLock& RegionLock::operator=(RegionLock&& other) noexcept {
  if (this != &other) {
    Release();
    file_ = other.file_;
    offset_ = other.offset_;
    len_ = other.len_;
    other.file_ = nullptr;
  }
  return *this;
}

IoError RegionLock::Acquire(File* file, uint64_t offset, uint64_t len) {
  // Gives up the old region first, so after a failed attempt the object holds no lock.
  Release();
  IoError e = file->LockRegion(offset, len);
  if (e == IoError::kOk) {
    file_ = file;
    offset_ = offset;
    len_ = len;
  }
  return e;
}

MsgApiError RegionLock::AcquireWaiting(File* file, uint64_t offset,
                                       uint64_t len, int tries) {
  for (int i = 0;; ++i) {
    IoError e = Acquire(file, offset, len);
    if (e == IoError::kOk) return MsgApiError::kNone;
    if (e != IoError::kSharingViolation) return ErrorFromIo(e);
    // Checked before sleeping: 5 tries sleep at most 4 times, and one try is made even when tries
    // is 0.
    if (i + 1 >= tries) return MsgApiError::kBusy;
    CurrentHost().SleepSeconds(1);
  }
}

void RegionLock::Release() {
  if (file_ == nullptr) return;
  // Closing the file drops the lock anyway; a failed unlock leaves
  // nothing to do here.
  (void)file_->UnlockRegion(offset_, len_);
  file_ = nullptr;
}

}  // namespace zam
