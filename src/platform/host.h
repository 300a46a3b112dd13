// The host layer: every operating-system service the program uses goes
// through the `Host` interface declared here. Nothing outside src/platform/
// calls the operating system directly.
//
// Paths handed to a Host are program paths: text as the user wrote it or as
// the program built it, in DOS form ("C:\FIDO\IN\X.TIC") or POSIX form
// ("/srv/fido/in/x.tic"). The host turns them into its own paths (on POSIX:
// backslashes become slashes, "X:" is rooted at $ZAM_DRIVE_X, and a component
// that does not exist as written is looked up without regard to case; on
// Windows they are used as they stand: the file system knows the drives and
// finds names without regard to case).
//
// The interface names no POSIX or Win32 type, so that each host slots in.
#ifndef ZAM_PLATFORM_HOST_H_
#define ZAM_PLATFORM_HOST_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zam {

// Why an operation failed. kOk is success.
enum class IoError {
  kOk = 0,
  kNotFound,          // the file or a directory on its path does not exist
  kSharingViolation,  // another open (any process) denies this access
  kAccessDenied,      // permissions, read-only file, or a directory
  kExists,            // exclusive create of a name that exists (any case)
  kNoSpace,           // the disk is full (also a short write)
  kInvalid,           // a name the host cannot represent
  kIo,                // any other failure
};

// A short English text for `e`, for log lines.
const char* IoErrorText(IoError e);

enum class Access { kRead, kWrite, kReadWrite };

enum class Disposition {
  kOpenExisting,  // fail with kNotFound when missing
  kOpenAlways,    // create when missing, keep content
  kCreateAlways,  // create when missing, truncate when present
  kCreateNew,     // fail with kExists when present in any letter case
};

// What other opens of the same file (in this or another process) may do
// while this handle is open. A second open that the first denies fails at
// once with kSharingViolation (it never waits):
//   deny-write reader held:  writers and deny-all opens are refused;
//   deny-write writer held:  everything but deny-none readers is refused;
//   deny-all held:           everything is refused.
// A deny-none open holds nothing on POSIX: it is refused by holders that
// deny its access, but does not itself keep later deny-write or deny-all
// opens out. On Windows it does keep out a later open that denies its
// access (a deny-all open, or a deny-write open while it writes): code must
// not count on either answer and waits out such a refusal like any other
// sharing violation. Every open shares deletion: no sharing mode keeps a
// rename or a remove of the name out. (A file another Windows program holds
// without sharing deletion cannot be renamed, replaced or removed until it
// lets go: kSharingViolation.)
enum class Share { kDenyNone, kDenyWrite, kDenyAll };

struct OpenOptions {
  Access access = Access::kRead;
  Disposition disposition = Disposition::kOpenExisting;
  Share share = Share::kDenyNone;
  bool append = false;  // every write goes to the end of the file
  // False: when the last component of the path is a symbolic link the
  // open fails (kInvalid) instead of opening what it points to; for files
  // another program made from outside data (an archive's member).
  bool follow_links = true;
};

// Attribute bits as DOS and Windows keep them.
enum FileAttribute : uint32_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

struct FileInfo {
  bool is_directory = false;
  bool is_device = false;   // a character device ("NUL", /dev/null)
  bool is_special = false;  // a FIFO, socket or block device: no content
  bool is_symlink = false;  // a symbolic link (only LinkStat and listings
                            // tell; the other fields are its target's)
  bool writable = false;    // the read-only attribute is clear
  uint64_t size = 0;
  int64_t mtime = 0;  // last write, seconds since 1970 (UTC)
  uint32_t attributes = 0;
  // The file's identity: two names with the same non-zero pair are one
  // file. Zero when the host cannot tell.
  uint64_t device = 0;
  uint64_t inode = 0;
};

// True when `a` and `b` describe the same file (both identities known).
inline bool SameFileIdentity(const FileInfo& a, const FileInfo& b) {
  return a.inode != 0 && a.device == b.device && a.inode == b.inode;
}

struct DirEntry {
  std::string name;  // the name as stored on the host, no directory part
  FileInfo info;
};

// How a program is started (RunProgram(), RunShell()).
struct ProcessOptions {
  // The directory the program starts in, a program path; empty for this
  // process's current directory.
  std::string working_directory;
};

// Broken-down local time.
struct CivilTime {
  int year = 1970;  // e.g. 2026
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 4;  // 0 = Sunday
  int yearday = 0;  // 0..365
};

// An open file. Destruction closes it (and releases its sharing lock and any
// region locks); Close() reports the result of closing.
class File {
 public:
  virtual ~File() = default;

  // Reads up to `n` bytes. *got is set to the number read (0 at the end).
  [[nodiscard]] virtual IoError Read(void* buf, size_t n, size_t* got) = 0;
  // Writes all `n` bytes or fails; on failure *put (when given) holds what
  // was written. A full disk is kNoSpace.
  [[nodiscard]] virtual IoError Write(const void* buf, size_t n,
                                      size_t* put = nullptr) = 0;
  // Writes all `n` bytes at `offset`, as Seek(offset) and Write() would,
  // in one call where the host has one; the position afterwards is not
  // defined. kInvalid on a handle opened with `append`, whose every write
  // goes to the end.
  [[nodiscard]] virtual IoError WriteAt(uint64_t offset, const void* buf,
                                        size_t n, size_t* put = nullptr) {
    IoError error = Seek(offset);
    if (error != IoError::kOk) {
      if (put != nullptr) *put = 0;
      return error;
    }
    return Write(buf, n, put);
  }
  [[nodiscard]] virtual IoError Seek(uint64_t offset) = 0;
  [[nodiscard]] virtual IoError SeekToEnd() = 0;
  [[nodiscard]] virtual IoError Tell(uint64_t* offset) = 0;
  [[nodiscard]] virtual IoError Size(uint64_t* size) = 0;
  [[nodiscard]] virtual IoError Truncate(uint64_t size) = 0;
  // Pushes written data to the device.
  [[nodiscard]] virtual IoError Sync() = 0;
  // Sets the last-write (and last-access) time, seconds since 1970.
  [[nodiscard]] virtual IoError SetModTime(int64_t mtime) = 0;
  // Byte-range locks between processes (and between handles of one
  // process). kSharingViolation when another handle holds an overlapping
  // lock. Exclusive, so the handle must be open for writing (else
  // kAccessDenied); a zero length locks nothing.
  [[nodiscard]] virtual IoError LockRegion(uint64_t offset, uint64_t len) = 0;
  [[nodiscard]] virtual IoError UnlockRegion(uint64_t offset, uint64_t len) = 0;
  [[nodiscard]] virtual IoError Close() = 0;
  // What the open file is (its identity above all), whatever its name has
  // become since. kInvalid when the host cannot tell.
  [[nodiscard]] virtual IoError Info(FileInfo* info) {
    (void)info;
    return IoError::kInvalid;
  }
};

// The operating system, as the program sees it.
class Host {
 public:
  virtual ~Host() = default;

  // Files and directories. Every path is a program path (see top of file).
  // Only a regular file or a device is opened, and a device never for
  // reading: a FIFO, socket or directory is kAccessDenied at once (the open
  // never waits for a writer), so nothing the program reads for its
  // content can block it or feed it without end.
  [[nodiscard]] virtual std::unique_ptr<File> Open(std::string_view path,
                                                   const OpenOptions& options,
                                                   IoError* error) = 0;
  // Renames `from` to `to`. With `replace`, an existing `to` is replaced in
  // one step; without it an existing `to` fails with kExists. A `to` that
  // exists in another letter case is that file; when it is `from` itself,
  // the file takes the letters of `to` (on every host, also where the file
  // system keeps the old letters on a plain rename, as wine's does).
  //
  // A `to` that other handles hold open is replaced too (a rewrite renames
  // its temporary over the list it holds open for its lock), and those
  // handles keep the old content. On POSIX and where Windows has POSIX
  // rename semantics (NTFS, Windows 10 1607 and later) that is one step.
  // The classic Windows rename refuses an open target (so do wine, FAT and
  // older Windows): the Windows host then renames the open file aside to
  // "<to>.~zd<pid>-<n>", gives `from` its name and deletes the file aside,
  // which is gone when its last handle closes. Between the two renames a
  // reader finds no `to`, and a run killed there leaves the old content
  // under the name aside. A read-only `to` is kAccessDenied on Windows.
  [[nodiscard]] virtual IoError Rename(std::string_view from,
                                       std::string_view to, bool replace) = 0;
  // Deletes a file (kAccessDenied for a directory), also while it is open.
  // Handles open on it keep working on the old content. The name is free at
  // once on POSIX and on Windows file systems with POSIX delete semantics
  // (FileDispositionInfoEx: NTFS on Windows 10 1709 and later); elsewhere
  // (FAT, older Windows, wine) the name stays, in listings too, until the
  // last handle closes, and a create of it fails until then (kAccessDenied
  // on Windows, kExists under wine).
  [[nodiscard]] virtual IoError Remove(std::string_view path) = 0;
  // kNotFound when nothing has that name. The identity is the device and
  // inode on POSIX; the Windows host gives none (zero, also from
  // File::Info()), so that there the callers compare paths.
  [[nodiscard]] virtual IoError Stat(std::string_view path, FileInfo* info) = 0;
  // Stat() of the name itself: for a symbolic link, is_symlink is set and
  // the rest describes the link's target (is_special when it dangles). On
  // Windows a symbolic link or a junction is a link; wine shows the links
  // of the Linux file system as the files they lead to.
  [[nodiscard]] virtual IoError LinkStat(std::string_view path,
                                         FileInfo* info) {
    return Stat(path, info);
  }
  // The path of the file `path` finally names, every symbolic link on the
  // way followed: a rewrite of this path replaces the file the links lead
  // to. Absolute, in the letter case the directories store, so that every
  // spelling of one file gives one path. `path` itself when it names
  // nothing or the host has no links. On Windows a drive path with '\\'
  // (or a UNC path); a mapped or substituted drive gives the path on the
  // volume behind it.
  virtual std::string ResolvedPath(std::string_view path) {
    return std::string(path);
  }
  // Gives `to` the owner, group and permissions of `from` as far as this
  // process may (a rewrite keeps what the sysop set). kOk when the host
  // keeps no such things. On Windows: the hidden, system, archive and
  // not-indexed attributes. Not the read-only attribute (the rewrite could
  // not replace a read-only file anyway), nor the security descriptor: a
  // new file takes the permissions its directory hands down, as every file
  // the sysop or a BBS makes there, and an owner or an access list set on
  // the one file alone is not carried over.
  [[nodiscard]] virtual IoError CopyPermissions(std::string_view from,
                                                std::string_view to) {
    (void)from;
    (void)to;
    return IoError::kOk;
  }
  [[nodiscard]] virtual IoError SetModTime(std::string_view path,
                                           int64_t mtime) = 0;
  // kExists when the name exists (any case), kNotFound when its parent is
  // missing.
  [[nodiscard]] virtual IoError MakeDirectory(std::string_view path) = 0;
  // kIo when the directory is not empty.
  [[nodiscard]] virtual IoError RemoveDirectory(std::string_view path) = 0;
  // The entries of directory `dir` (not "." and ".."), in byte order of
  // their names.
  [[nodiscard]] virtual IoError ListDirectory(std::string_view dir,
                                              std::vector<DirEntry>* out) = 0;
  // The entries of `dir` whose names `want` accepts, as ListDirectory()
  // gives them. A host may ask for nothing about the others (a listing of
  // "*.TIC" in an inbound of ten thousand files costs no stat() of them).
  [[nodiscard]] virtual IoError ListMatching(
      std::string_view dir, const std::function<bool(std::string_view)>& want,
      std::vector<DirEntry>* out);
  // The absolute, normalised form of `path` ("." and ".." applied, a
  // relative path joined to the current directory), still a program path:
  // a drive letter stays, and every separator becomes the one the path
  // itself uses last (the host's when it has none). Not looked up.
  virtual std::string FullPath(std::string_view path) = 0;
  virtual std::string CurrentDirectory() = 0;
  // The host's path separator: '\\' or '/'.
  virtual char Separator() const = 0;
  // True when the outbound names (flow files, busy flags, zone and point
  // directories) are made in lower case, as mailers on this host expect.
  virtual bool LowerCaseOutbound() const = 0;
  // The absolute path another program on this host opens for `path`
  // (flow-file lines, arguments of external programs). On POSIX: drive
  // letters mapped, '\' as '/', components that exist in the letter case
  // they have on disk, relative paths below the current directory. Empty
  // when `path` cannot name anything here (a drive letter without mapping).
  // On Windows: the full path with '\' separators.
  virtual std::string HostPath(std::string_view path) {
    return std::string(path);
  }

  // Time.
  virtual int64_t Now() = 0;  // seconds since 1970 (UTC)
  virtual CivilTime LocalTime(int64_t t) = 0;
  // Local broken-down time back to seconds since 1970.
  virtual int64_t FromLocalTime(const CivilTime& c) = 0;
  virtual void SleepSeconds(int seconds) = 0;

  // Processes. Runs `argv[0]` (searched on the program path unless it names
  // a directory) with the given arguments, each passed as it stands, and
  // waits. Returns its exit code, 128 + the signal when a signal ended it,
  // or -1 when it could not be started (no such program, a working
  // directory that cannot be entered).
  virtual int RunProgram(const std::vector<std::string>& argv,
                         const ProcessOptions& options) = 0;
  int RunProgram(const std::vector<std::string>& argv) {
    return RunProgram(argv, ProcessOptions{});
  }
  // Runs `command` through the command interpreter ($ComSpec on Windows,
  // /bin/sh here), with the results of RunProgram(). The caller quotes
  // what it substitutes (QuoteForShell()).
  virtual int RunShell(const std::string& command,
                       const ProcessOptions& options) = 0;
  int RunShell(const std::string& command) {
    return RunShell(command, ProcessOptions{});
  }
  // `value` quoted so that RunShell() reads it as one word standing for
  // itself: no blank splits it, no character in it redirects, substitutes
  // or ends the command. On POSIX single quotes ("'" as '\''); a Windows
  // host quotes for its interpreter.
  virtual std::string QuoteForShell(std::string_view value) const;
  // This process's id, as other programs see it (busy flags carry it).
  virtual int ProcessId() = 0;
  // False only when no process with id `pid` exists; a process that exists
  // but belongs to somebody else counts as running.
  virtual bool ProcessRunning(int pid) = 0;

  // Console and environment.
  virtual void WriteStdout(std::string_view text) = 0;
  virtual void WriteStderr(std::string_view text) = 0;
  // Reads one line from the console without its line end; false at the end
  // of input.
  virtual bool ReadConsoleLine(std::string* line) = 0;
  virtual std::optional<std::string> GetEnv(std::string_view name) = 0;
};

// The host the program runs on. Tests swap in a fake with ScopedHost.
Host& CurrentHost();

// Makes `host` the current host for the lifetime of this object (tests).
class ScopedHost {
 public:
  explicit ScopedHost(Host* host);
  ~ScopedHost();
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;

 private:
  Host* previous_;
};

}  // namespace zam

#endif  // ZAM_PLATFORM_HOST_H_
