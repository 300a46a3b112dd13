// An open file of the POSIX host, and the sharing-mode emulation.
//
// Sharing modes are kept with flock(): a deny-write reader holds a shared
// lock; a deny-write writer and every deny-all open hold an exclusive one.
// A deny-all open also holds an open-file-description lock on one byte far
// beyond any data (kDenyReadMark), so that a deny-none reader, which must
// fail only against deny-all holders, can tell them from deny-write
// writers. Deny-none opens hold nothing; they probe and fail when a holder
// denies their access. All locks follow the open file description, so two
// opens in one process conflict as on Windows; nothing ever blocks.
//
// Why a deny-all open takes two locks: flock() is the only lock that is
// exclusive on a handle open for reading only (an exclusive fcntl() lock
// needs a writable one), so it carries the exclusion for every mode, and it
// is what other runs and scripts using flock(1) meet. It has one exclusive
// kind only, so the mark tells deny-none readers a deny-all holder apart
// from a deny-write writer. The mark is also a POSIX record lock: a program
// that write-locks a whole file with fcntl() or lockf() (the usual way of
// Unix BBS software) keeps our deny-all opens of that file out while it
// holds the lock.
#ifndef ZAM_PLATFORM_POSIX_FILE_H_
#define ZAM_PLATFORM_POSIX_FILE_H_

#include <cstdint>
#include <optional>

#include "platform/host.h"

struct stat;

namespace zam {

// The FileInfo of a stat() result.
FileInfo FileInfoFromStat(const struct stat& st);

// The byte whose lock marks a deny-all open.
inline constexpr int64_t kDenyReadMark = INT64_MAX - 1;

// Takes (or, for deny-none, probes) the lock for an open of `fd` with
// `access` and `share`. kSharingViolation when another open conflicts;
// nothing is held then.
[[nodiscard]] IoError ApplySharing(int fd, Access access, Share share);

// Gives back what ApplySharing() took on `fd`.
void ReleaseSharing(int fd);

class PosixFile : public File {
 public:
  // Takes ownership of `fd`. `opened`, when given, is the fstat() the open
  // just made of it: the first call on the handle, when it is Size() or
  // Info(), answers with it (see there). `append`: opened with O_APPEND.
  PosixFile(int fd, bool writable, const struct stat* opened = nullptr,
            bool append = false);
  ~PosixFile() override;
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  // Fills `buf` unless the file ends first; the read right after one that
  // ended short answers 0 without a system call.
  IoError Read(void* buf, size_t n, size_t* got) override;
  IoError Write(const void* buf, size_t n, size_t* put) override;
  // pwrite().
  IoError WriteAt(uint64_t offset, const void* buf, size_t n,
                  size_t* put) override;
  IoError Seek(uint64_t offset) override;
  IoError SeekToEnd() override;
  IoError Tell(uint64_t* offset) override;
  // Size() and Info() as the open's own fstat() read them, when the open
  // made one and this is the first call on the handle (a flow file's append
  // asks at once): no call was made in between, so the answer is the one a
  // second fstat() would give unless another program changed the file in
  // that instant, which it may as well do just after that fstat().
  // Otherwise fstat().
  IoError Size(uint64_t* size) override;
  IoError Truncate(uint64_t size) override;
  IoError Sync() override;
  IoError SetModTime(int64_t mtime) override;
  // Exclusive fcntl() open-file-description locks; they need a handle open
  // for writing (kAccessDenied on a read-only one). A zero length locks
  // nothing.
  IoError LockRegion(uint64_t offset, uint64_t len) override;
  IoError UnlockRegion(uint64_t offset, uint64_t len) override;
  IoError Close() override;
  IoError Info(FileInfo* info) override;

 private:
  // write() from the position when `offset` is negative, else pwrite().
  IoError WriteFrom(off_t offset, const void* buf, size_t n, size_t* put);

  int fd_;
  bool writable_;
  bool append_;
  std::optional<FileInfo> open_info_;  // cleared by every call
  bool at_end_ = false;  // the last read met the end after reading data
};

}  // namespace zam

#endif  // ZAM_PLATFORM_POSIX_FILE_H_
