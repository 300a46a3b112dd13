// File services shared by all: retrying opens and deletes, status, directory
// creation and scanning, copying and moving into area directories.
#ifndef ZAM_CORE_FILE_OPS_H_
#define ZAM_CORE_FILE_OPS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace zam {

// Retry counts the callers use (one-second sleeps between tries).
inline constexpr int kRetriesInstanceLock = 600;
inline constexpr int kRetriesFileBaseLock = 900;
inline constexpr int kRetriesDefault = 15;
inline constexpr int kRetriesFilesBbs = 20;
inline constexpr int kRetriesMaxAreaData = 30;

// Opens `path`; while the open fails with a sharing violation and fewer than
// `retries` retries were made, sleeps one second and tries again. Any other
// failure ends at once. *error (when given) holds the last failure.
[[nodiscard]] std::unique_ptr<File> OpenSharedRetry(std::string_view path,
                                                    const OpenOptions& options,
                                                    int retries,
                                                    IoError* error = nullptr);

// Reads up to `n` bytes at `offset` of `file` into *out (resized to what
// was read; a short result means the end of the file).
[[nodiscard]] IoError ReadAt(File* file, uint64_t offset, size_t n,
                             std::string* out);
// Writes all of `data` at `offset` of `file`.
[[nodiscard]] IoError WriteAt(File* file, uint64_t offset,
                              std::string_view data);

// Deletes `path`, retrying one second apart while it fails (up to
// `retries` retries). True when deleted; false at once when nothing has
// that name (waiting would not make it appear).
[[nodiscard]] bool DeleteRetry(std::string_view path, int retries);

// FileStatus result bits.
enum FileStatusBits : int {
  kStatusExists = 1,
  kStatusDirectory = 2,
  kStatusWritable = 4,
  kStatusDevice = 8,  // alone: a character device
};
struct FileStatusInfo {
  uint32_t size = 0;
  uint32_t mtime = 0;  // seconds since 1970
};
// 0 when nothing has that name. A path ending in a separator (other than a
// drive root) counts only when it is a directory.
int FileStatus(std::string_view path, FileStatusInfo* info = nullptr);
// Size in bytes, 0 when the file does not exist.
uint64_t FileSize(std::string_view path);
// True when a directory has that name (one trailing separator ignored).
bool DirExists(std::string_view path);

enum class MakeDirResult { kAllExisted, kCreated, kFailed };
// Creates every missing directory along `path` (after an optional drive or
// "\\server\share"). An empty path gives kAllExisted; a file in the way,
// or a directory that cannot be made, kFailed.
MakeDirResult MakeDirPath(std::string_view path);

// The entries of `dir` whose names match the DOS wildcard `pattern`
// ("*.TIC"), without regard to case, in byte order. Directories are
// included only with `include_directories`. Empty when `dir` is missing.
std::vector<DirEntry> FindFiles(std::string_view dir, std::string_view pattern,
                                bool include_directories = false);

// Packed DOS date and time (local time) to seconds since 1970, and back.
int64_t DosToTime(uint16_t dos_date, uint16_t dos_time);
void TimeToDos(int64_t t, uint16_t* dos_date, uint16_t* dos_time);

// Touch statement bits.
enum TouchBits : uint8_t { kTouchWrite = 1, kTouchCreation = 2 };

enum class CopyResult {
  kError = -1,
  kDone = 0,
  kTouchFailed = 1,         // done, setting the time stamp failed
  kDeleteSourceFailed = 2,  // done, deleting the source failed
  kSameFile = 3,
};
// Copies `source` to the file `destination` in 32 KiB blocks, through a
// temporary `destination` + ".$$$" renamed over `destination` once it is
// whole: the name never holds part of a file, and a file it held stays
// until then. With `touch` 0 the copy gets the source's time stamp,
// otherwise it keeps the time of the copy. On a failed read, write, close
// or rename the temporary is removed and `destination` is as it was
// (kError). When both name the same file
// (SamePath) nothing is copied: kSameFile, and with kTouchWrite the file's
// time becomes now.
CopyResult CopyFile(std::string_view source, std::string_view destination,
                    uint8_t touch);
// Moves `source` to `destination`, replacing an existing one. A rename when
// it can; when the rename fails (another drive) a copy as above and then
// the source is removed (kDeleteSourceFailed when that fails, the copy
// stays). With any touch bit the moved file's time becomes now
// (kTouchFailed when that fails). The same file: kSameFile, touched on any
// bit.
CopyResult MoveFile(std::string_view source, std::string_view destination,
                    uint8_t touch);

// Called with every directory CopyOrMoveFile changes (the Maximus file
// base notes them): the destination directory as given and, for a move,
// the source's directory part. Null (the default) calls nothing.
using ChangedDirectoryObserver = std::function<void(std::string_view dir)>;
void SetChangedDirectoryObserver(ChangedDirectoryObserver observer);

// Copies or moves `source` into directory `dest_dir` under its own name,
// writing "+Moving/Copying %s to %s" and the warnings of each result.
// True for results kDone..kSameFile.
[[nodiscard]] bool CopyOrMoveFile(std::string_view source,
                                  std::string_view dest_dir, bool move,
                                  uint8_t touch);

}  // namespace zam

#endif  // ZAM_CORE_FILE_OPS_H_
