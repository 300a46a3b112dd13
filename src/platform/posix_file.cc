#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/posix_error.h"

namespace zam {

namespace {

IoError Flock(int fd, int op) {
  while (::flock(fd, op | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? IoError::kSharingViolation
                                : IoErrorFromErrno(errno);
  }
  return IoError::kOk;
}

struct flock OfdLock(short type, int64_t start, int64_t len) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  fl.l_pid = 0;  // required for open-file-description locks
  return fl;
}

IoError SetOfdLock(int fd, short type, int64_t start, int64_t len) {
  struct flock fl = OfdLock(type, start, len);
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return IoError::kSharingViolation;
    if (errno == EBADF) return IoError::kAccessDenied;
    return IoErrorFromErrno(errno);
  }
  return IoError::kOk;
}

// True when another open file description holds the deny-all mark.
bool DenyAllHeld(int fd) {
  struct flock fl = OfdLock(F_WRLCK, kDenyReadMark, 1);
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Region arguments as an fcntl() range; false when they do not fit.
bool ToRange(uint64_t offset, uint64_t len, int64_t* start, int64_t* length) {
  // Ranges stay below the deny-all mark so that they never merge with it.
  constexpr uint64_t kMax = kDenyReadMark;
  if (offset > kMax || len > kMax - offset) return false;
  *start = static_cast<int64_t>(offset);
  *length = static_cast<int64_t>(len);
  return true;
}

}  // namespace

FileInfo FileInfoFromStat(const struct stat& st) {
  FileInfo info;
  info.is_directory = S_ISDIR(st.st_mode);
  info.is_device = S_ISCHR(st.st_mode);
  info.is_special =
      S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISBLK(st.st_mode);
  // The read-only attribute is a property of the file, not of who asks:
  // set when its permission bits let nobody write it.
  info.writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  info.size = info.is_directory ? 0 : static_cast<uint64_t>(st.st_size);
  info.mtime = st.st_mtim.tv_sec;
  if (info.is_directory) info.attributes |= kAttrDirectory;
  if (!info.writable) info.attributes |= kAttrReadOnly;
  if (S_ISREG(st.st_mode)) info.attributes |= kAttrArchive;
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
  return info;
}

IoError ApplySharing(int fd, Access access, Share share) {
  bool writer = access != Access::kRead;
  switch (share) {
    case Share::kDenyNone:
      if (writer) {
        // Any holder denies writing: probe with an exclusive lock and give
        // it back at once.
        IoError e = Flock(fd, LOCK_EX);
        if (e != IoError::kOk) return e;
        (void)::flock(fd, LOCK_UN);
        return IoError::kOk;
      }
      return DenyAllHeld(fd) ? IoError::kSharingViolation : IoError::kOk;
    case Share::kDenyWrite:
      return Flock(fd, writer ? LOCK_EX : LOCK_SH);
    case Share::kDenyAll: {
      IoError e = Flock(fd, LOCK_EX);
      if (e != IoError::kOk) return e;
      // The mark's lock type must match how the file is open.
      e = SetOfdLock(fd, access == Access::kWrite ? F_WRLCK : F_RDLCK,
                     kDenyReadMark, 1);
      if (e != IoError::kOk) {
        (void)::flock(fd, LOCK_UN);
        return e;
      }
      return IoError::kOk;
    }
  }
  return IoError::kInvalid;
}

void ReleaseSharing(int fd) {
  (void)::flock(fd, LOCK_UN);
  (void)SetOfdLock(fd, F_UNLCK, kDenyReadMark, 1);
}

PosixFile::PosixFile(int fd, bool writable, const struct stat* opened,
                     bool append)
    : fd_(fd), writable_(writable), append_(append) {
  if (opened != nullptr) open_info_ = FileInfoFromStat(*opened);
}

PosixFile::~PosixFile() {
  if (fd_ >= 0) ::close(fd_);
}

IoError PosixFile::Read(void* buf, size_t n, size_t* got) {
  open_info_.reset();
  *got = 0;
  if (fd_ < 0) return IoError::kInvalid;
  if (at_end_) {
    // The system told the read before that the file ends there: a reader
    // asking again at once is told so without asking (once; the next read
    // asks, in case the file grew).
    at_end_ = false;
    return IoError::kOk;
  }
  char* p = static_cast<char*>(buf);
  while (*got < n) {
    ssize_t r = ::read(fd_, p + *got, n - *got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return IoErrorFromErrno(errno);
    }
    if (r == 0) {
      at_end_ = *got > 0;
      break;
    }
    // A short read is not taken for the end: some file systems (FUSE,
    // network mounts) return one in the middle of a file.
    *got += static_cast<size_t>(r);
  }
  return IoError::kOk;
}

IoError PosixFile::Write(const void* buf, size_t n, size_t* put) {
  return WriteFrom(-1, buf, n, put);
}

IoError PosixFile::WriteAt(uint64_t offset, const void* buf, size_t n,
                           size_t* put) {
  constexpr uint64_t kMax = std::numeric_limits<off_t>::max();
  // pwrite() on an O_APPEND descriptor writes at the end on Linux.
  if (append_ || offset > kMax || n > kMax - offset) {
    open_info_.reset();
    at_end_ = false;
    if (put != nullptr) *put = 0;
    return IoError::kInvalid;
  }
  return WriteFrom(static_cast<off_t>(offset), buf, n, put);
}

IoError PosixFile::WriteFrom(off_t offset, const void* buf, size_t n,
                             size_t* put) {
  open_info_.reset();
  at_end_ = false;
  size_t done = 0;
  IoError result = IoError::kOk;
  if (fd_ < 0) result = IoError::kInvalid;
  const char* p = static_cast<const char*>(buf);
  while (result == IoError::kOk && done < n) {
    ssize_t w = offset < 0 ? ::write(fd_, p + done, n - done)
                           : ::pwrite(fd_, p + done, n - done,
                                      offset + static_cast<off_t>(done));
    if (w < 0) {
      if (errno == EINTR) continue;
      result = IoErrorFromErrno(errno);
      if (errno == EBADF) result = IoError::kAccessDenied;
    } else if (w == 0) {
      result = IoError::kNoSpace;
    } else {
      done += static_cast<size_t>(w);
    }
  }
  if (put != nullptr) *put = done;
  return result;
}

IoError PosixFile::Seek(uint64_t offset) {
  open_info_.reset();
  at_end_ = false;
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    return IoError::kInvalid;
  }
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return IoErrorFromErrno(errno);
  }
  return IoError::kOk;
}

IoError PosixFile::SeekToEnd() {
  open_info_.reset();
  at_end_ = false;
  if (::lseek(fd_, 0, SEEK_END) < 0) return IoErrorFromErrno(errno);
  return IoError::kOk;
}

IoError PosixFile::Tell(uint64_t* offset) {
  open_info_.reset();
  off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) return IoErrorFromErrno(errno);
  *offset = static_cast<uint64_t>(pos);
  return IoError::kOk;
}

IoError PosixFile::Size(uint64_t* size) {
  if (open_info_) {
    *size = open_info_->size;
    open_info_.reset();
    return IoError::kOk;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) return IoErrorFromErrno(errno);
  *size = static_cast<uint64_t>(st.st_size);
  return IoError::kOk;
}

IoError PosixFile::Info(FileInfo* info) {
  if (open_info_) {
    *info = *open_info_;
    open_info_.reset();
    return IoError::kOk;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) return IoErrorFromErrno(errno);
  *info = FileInfoFromStat(st);
  return IoError::kOk;
}

IoError PosixFile::Truncate(uint64_t size) {
  open_info_.reset();
  at_end_ = false;
  if (!writable_) return IoError::kAccessDenied;
  if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    return IoError::kInvalid;
  }
  while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    if (errno == EINTR) continue;
    return IoErrorFromErrno(errno);
  }
  return IoError::kOk;
}

IoError PosixFile::Sync() {
  open_info_.reset();
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    return IoErrorFromErrno(errno);
  }
  return IoError::kOk;
}

IoError PosixFile::SetModTime(int64_t mtime) {
  open_info_.reset();
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(mtime);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  if (::futimens(fd_, times) != 0) return IoErrorFromErrno(errno);
  return IoError::kOk;
}

IoError PosixFile::LockRegion(uint64_t offset, uint64_t len) {
  open_info_.reset();
  if (!writable_) return IoError::kAccessDenied;
  if (len == 0) return IoError::kOk;
  int64_t start, length;
  if (!ToRange(offset, len, &start, &length)) return IoError::kInvalid;
  return SetOfdLock(fd_, F_WRLCK, start, length);
}

IoError PosixFile::UnlockRegion(uint64_t offset, uint64_t len) {
  open_info_.reset();
  if (!writable_) return IoError::kAccessDenied;
  if (len == 0) return IoError::kOk;
  int64_t start, length;
  if (!ToRange(offset, len, &start, &length)) return IoError::kInvalid;
  return SetOfdLock(fd_, F_UNLCK, start, length);
}

IoError PosixFile::Close() {
  open_info_.reset();
  if (fd_ < 0) return IoError::kOk;
  int fd = fd_;
  fd_ = -1;
  // Linux releases the descriptor even when close() reports an error, so
  // it is never retried.
  if (::close(fd) != 0 && errno != EINTR) return IoErrorFromErrno(errno);
  return IoError::kOk;
}

}  // namespace zam
