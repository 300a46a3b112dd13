#include "platform/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/path_text.h"
#include "platform/posix_error.h"
#include "platform/posix_file.h"

extern char** environ;

namespace zam {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') ||
          (path[0] >= 'a' && path[0] <= 'z'));
}

// `path` without trailing slashes (the root stays "/"); *had_slash tells
// whether there were any.
std::string StripTrailingSlashes(std::string path, bool* had_slash) {
  *had_slash = false;
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
    *had_slash = true;
  }
  return path;
}

FileInfo InfoOf(const struct stat& st) { return FileInfoFromStat(st); }

bool IsDevice(const struct stat& st) {
  return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
}

// What Open() hands out: a regular file, or a device only for writing (a
// log to /dev/null); never a FIFO, socket or directory, never a device to
// read from (/dev/zero would feed a reader without end).
bool OpenableFile(const struct stat& st, Access access) {
  if (S_ISREG(st.st_mode)) return true;
  return IsDevice(st) && access == Access::kWrite;
}

bool ClearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

int OpenFd(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void FlushScreen();

// Starts `program` with `argv` in host directory `dir` (empty: ours) and
// waits for it.
int Spawn(const std::string& program, const std::vector<std::string>& argv,
          bool search, const std::string& dir) {
  FlushScreen();  // the program writes to the same screen
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (!dir.empty() &&
      ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str()) != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  pid_t pid;
  int rc = search ? ::posix_spawnp(&pid, program.c_str(), &actions, nullptr,
                                   args.data(), environ)
                  : ::posix_spawn(&pid, program.c_str(), &actions, nullptr,
                                  args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  return WaitFor(pid);
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t w = ::write(fd, text.data(), text.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report it
    }
    text.remove_prefix(static_cast<size_t>(w));
  }
}

// The screen. On a terminal every text goes out at once. Into a pipe or a
// file (a mailer's script, a test) the texts are gathered and written a
// few kilobytes at a time, as C's own standard output does; the log, not
// the screen, is what must be whole after a kill. Whatever waits or hands
// the terminal to somebody else (standard error, a sleep, a program run, a
// console read) and the end of the process write what was gathered first,
// so that the order on the screen stays and nothing that was shown before
// a wait is held back during it.
struct ScreenBuffer {
  std::string text;
  bool checked = false;
  bool terminal = false;
};

ScreenBuffer& Screen() {
  // Never destroyed: written out by an exit handler.
  static ScreenBuffer* const screen = new ScreenBuffer;
  return *screen;
}

void FlushScreen() {
  ScreenBuffer& screen = Screen();
  if (screen.text.empty()) return;
  WriteAll(STDOUT_FILENO, screen.text);
  screen.text.clear();
}

constexpr size_t kScreenBuffer = 8192;

// Reads the time zone again when $TZ changed since it was last read here;
// tzset() itself would stat() /etc/localtime on every log line. The time
// zone is the process's, so what was read is too.
void FollowTimeZone() {
  // Never destroyed: the log may ask for the time from static destructors.
  static std::optional<std::string>* const last =
      new std::optional<std::string>;
  static bool read = false;
  const char* tz = std::getenv("TZ");
  bool same = read && (tz == nullptr ? !last->has_value()
                                     : last->has_value() && **last == tz);
  if (same) return;
  ::tzset();
  read = true;
  *last = tz == nullptr ? std::nullopt : std::optional<std::string>(tz);
}

}  // namespace

std::optional<std::string> MapProgramPath(std::string_view path) {
  std::string out;
  if (HasDrive(path)) {
    char var[] = "ZAM_DRIVE_X";
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') letter = letter - 'a' + 'A';
    var[sizeof(var) - 2] = letter;
    const char* root = std::getenv(var);
    if (root == nullptr || *root == '\0') return std::nullopt;
    out = root;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    path.remove_prefix(2);
    // "C:" and "C:FIDO" are taken as the drive's root and below it: the
    // program keeps no current directory per drive.
    if (!path.empty() && !IsSeparator(path.front()) && out != "/") out += '/';
    if (out == "/" && !path.empty() && IsSeparator(path.front())) out.clear();
  }
  size_t base = out.size();
  out.append(path);
  for (size_t i = base; i < out.size(); ++i) {
    if (out[i] == '\\') out[i] = '/';
  }
  // The DOS null device.
  size_t slash = out.rfind('/');
  std::string_view last =
      std::string_view(out).substr(slash == std::string::npos ? 0 : slash + 1);
  if (last.size() == 3 && FoldCase(last) == "nul") return "/dev/null";
  return out;
}

PosixHost::PosixHost() = default;
PosixHost::~PosixHost() = default;

bool PosixHost::InDeviceDirectory(const std::string& host) {
  // Only the start of the absolute path matters: a relative one is not
  // joined to the current directory whole.
  std::string fallback;
  std::string_view cwd;
  if (host[0] != '/') {
    if (cwd_.empty()) fallback = CurrentDirectory();
    cwd = cwd_.empty() ? std::string_view(fallback) : std::string_view(cwd_);
  }
  char head[16];
  size_t size = 0;
  auto put = [&](std::string_view text) {
    const size_t n = std::min(text.size(), sizeof(head) - size);
    std::memcpy(head + size, text.data(), n);
    size += n;
  };
  if (host[0] == '/') {
    put(host);
  } else {
    put(cwd);
    if (!cwd.empty() && cwd.back() != '/') put("/");
    put(host);
  }
  // Not the file systems for files below it.
  const std::string_view absolute(head, size);
  return absolute.starts_with("/dev/") && !absolute.starts_with("/dev/shm/") &&
         !absolute.starts_with("/dev/mqueue/");
}

IoError PosixHost::FindExisting(std::string_view path, std::string* actual,
                                struct stat* st, CaseResolver::Recent recent) {
  std::optional<std::string> mapped = MapProgramPath(path);
  if (!mapped || mapped->empty()) return IoError::kNotFound;
  bool had_slash;
  std::string host = StripTrailingSlashes(std::move(*mapped), &had_slash);
  IoError e = resolver_.FindExisting(host, actual, st, recent);
  if (e != IoError::kOk) return e;
  // "DIR\" names only a directory.
  if (had_slash && !S_ISDIR(st->st_mode)) return IoError::kNotFound;
  return IoError::kOk;
}

std::unique_ptr<File> PosixHost::Open(std::string_view path,
                                      const OpenOptions& options,
                                      IoError* error) {
  resolver_.BeginCall();
  IoError ignored;
  if (error == nullptr) error = &ignored;
  std::optional<std::string> mapped = MapProgramPath(path);
  if (!mapped || mapped->empty()) {
    *error = IoError::kNotFound;
    return nullptr;
  }
  bool had_slash;
  std::string host = StripTrailingSlashes(std::move(*mapped), &had_slash);
  if (had_slash) {
    *error = IoError::kAccessDenied;  // a directory, not a file
    return nullptr;
  }
  // A lock taken on a file whose name was removed or replaced between the
  // open and the lock (its holder letting go of a lock file) guards
  // nothing: such an open starts again with the name as it is now.
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    bool stale = false;
    std::unique_ptr<File> file = OpenOnce(host, options, error, &stale);
    if (!stale) return file;
  }
  *error = IoError::kSharingViolation;
  return nullptr;
}

std::unique_ptr<File> PosixHost::OpenOnce(const std::string& host,
                                          const OpenOptions& options,
                                          IoError* error, bool* stale) {
  // Non-blocking, so that a FIFO is refused below instead of waiting for
  // its writer. A regular file keeps the flag: it has no effect on reading
  // and writing one, and clearing it would cost two calls per open. An
  // exclusive create never meets a FIFO (any existing name fails it).
  int flags = O_CLOEXEC | O_NOCTTY;
  if (options.disposition != Disposition::kCreateNew) flags |= O_NONBLOCK;
  switch (options.access) {
    case Access::kRead:
      flags |= O_RDONLY;
      break;
    case Access::kWrite:
      flags |= O_WRONLY;
      break;
    case Access::kReadWrite:
      flags |= O_RDWR;
      break;
  }
  if (options.append) flags |= O_APPEND;
  if (!options.follow_links) flags |= O_NOFOLLOW;
  // Never O_TRUNC: truncation waits until the sharing lock is held, so a
  // refused open leaves the file as it was.

  // The name as written first: an exact hit costs nothing more.
  std::string actual;  // the name found when `host` is not it
  int fd = -1;
  bool exists = true;
  if (options.disposition != Disposition::kCreateNew) {
    fd = OpenFd(host, flags);
    if (fd < 0 && errno != ENOENT && errno != ENOTDIR) {
      *error = IoErrorFromErrno(errno);
      return nullptr;
    }
  }
  bool created_new = false;
  if (fd < 0) {
    std::string dir;
    IoError e;
    std::optional<CaseResolver::Stamp> before;
    if (options.disposition == Disposition::kOpenExisting) {
      struct stat st;
      e = resolver_.FindExisting(host, &actual, &st);
    } else {
      // A name that exists as written is found by the create itself.
      e = resolver_.FindForCreate(host, &actual, &dir, &exists, &before);
      if (e == IoError::kOk && exists &&
          options.disposition == Disposition::kCreateNew) {
        e = IoError::kExists;
      }
    }
    if (e != IoError::kOk) {
      *error = e;
      return nullptr;
    }
    if (exists) {
      fd = OpenFd(actual, flags);
      if (fd < 0 && errno == ENOENT &&
          options.disposition != Disposition::kOpenExisting) {
        *stale = true;  // removed since it was found: create it now
        return nullptr;
      }
    } else {
      int create = O_CREAT;
      if (options.disposition == Disposition::kCreateNew) create |= O_EXCL;
      fd = OpenFd(actual, flags | create);
      resolver_.ForgetRecent();
      if (fd >= 0) {
        created_new = options.disposition == Disposition::kCreateNew;
        std::string_view name, unused;
        CaseResolver::Split(std::string_view(actual), &unused, &name);
        resolver_.AfterChange(dir, before, name, {});
      }
    }
    if (fd < 0) {
      *error = IoErrorFromErrno(errno);
      return nullptr;
    }
  }

  bool writable = options.access != Access::kRead;
  if (created_new) {
    // A file this open has just made is a regular file that nobody held
    // before. A deny-none open holds nothing, so there is nothing to check
    // (another open arriving between the create and a probe would meet the
    // same as one arriving after it). Otherwise the lock is taken, and the
    // file must still have its name: removed or replaced in between, it
    // has no link left.
    if (options.share != Share::kDenyNone) {
      IoError e = ApplySharing(fd, options.access, options.share);
      struct stat st;
      if (e == IoError::kOk && (::fstat(fd, &st) != 0 || st.st_nlink == 0)) {
        ::close(fd);
        *stale = true;
        return nullptr;
      }
      if (e != IoError::kOk) {
        ::close(fd);
        *error = e;
        return nullptr;
      }
      *error = IoError::kOk;
      return std::make_unique<PosixFile>(fd, writable, &st, options.append);
    }
    *error = IoError::kOk;
    return std::make_unique<PosixFile>(fd, writable, nullptr, options.append);
  }
  const std::string& opened = actual.empty() ? host : actual;

  // An open that holds a lock takes it first: one fstat() after it then
  // tells both what the file is and whether it still has its name. Devices
  // ("NUL") are shared by everybody and never locked, so below /dev, where
  // they live, the file is looked at before the lock instead; a device met
  // elsewhere gives the lock back at once.
  const bool lock_first =
      options.share != Share::kDenyNone && !InDeviceDirectory(opened);
  IoError e = IoError::kOk;
  if (lock_first) {
    e = ApplySharing(fd, options.access, options.share);
    if (e != IoError::kOk) {
      ::close(fd);
      *error = e;
      return nullptr;
    }
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !OpenableFile(st, options.access)) {
    ::close(fd);
    *error = IoError::kAccessDenied;
    return nullptr;
  }
  bool regular = S_ISREG(st.st_mode);
  if (!regular && lock_first) ReleaseSharing(fd);
  if (!regular && !ClearNonBlocking(fd)) {
    *error = IoErrorFromErrno(errno);
    ::close(fd);
    return nullptr;
  }
  if (regular && !lock_first) {
    e = ApplySharing(fd, options.access, options.share);
  }
  if (e != IoError::kOk) {
    ::close(fd);
    *error = e;
    return nullptr;
  }
  // The file as of the lock, when an fstat() after taking it read it.
  bool known = false;
  if (regular && options.share != Share::kDenyNone) {
    // A lock on a file whose name was removed, or replaced by a rename over
    // it, guards nothing: such a file has no link left. A file of several
    // links may have lost this one and kept others: its name is asked.
    bool named = lock_first && st.st_nlink == 1;
    if (!named && (!lock_first || st.st_nlink > 1)) {
      struct stat now;
      named = ::stat(opened.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
              now.st_ino == st.st_ino;
    }
    if (!named) {
      ::close(fd);
      *stale = true;
      return nullptr;
    }
    known = lock_first;
  }
  if (options.disposition == Disposition::kCreateAlways && exists && writable &&
      regular && st.st_size != 0) {
    int rc;
    do {
      rc = ::ftruncate(fd, 0);
    } while (rc != 0 && errno == EINTR);
    resolver_.ForgetRecent();
    if (rc != 0) {
      *error = IoErrorFromErrno(errno);
      ::close(fd);
      return nullptr;
    }
    known = false;
  }
  *error = IoError::kOk;
  return std::make_unique<PosixFile>(fd, writable, known ? &st : nullptr,
                                     options.append);
}

IoError PosixHost::Rename(std::string_view from, std::string_view to,
                          bool replace) {
  resolver_.BeginCall();
  std::string src;
  struct stat src_st;
  // Only what the source is matters here (a device, a directory, the
  // target itself).
  IoError e = FindExisting(from, &src, &src_st, CaseResolver::Recent::kAny);
  if (e != IoError::kOk) return e;
  if (IsDevice(src_st)) return IoError::kAccessDenied;
  std::optional<std::string> mapped = MapProgramPath(to);
  if (!mapped || mapped->empty()) return IoError::kNotFound;
  bool had_slash;
  std::string host = StripTrailingSlashes(std::move(*mapped), &had_slash);
  std::string dst, dst_dir;
  bool exists = false;
  struct stat b;
  std::optional<CaseResolver::Stamp> before_dst;
  bool dst_checked = false;  // before_dst is the state of dst_dir
  std::string unused;
  std::string host_dir, host_name;
  CaseResolver::Split(host, &host_dir, &host_name);
  if (resolver_.MaybeAbsent(host_dir, host_name)) {
    // Found missing by an earlier lookup (a TIC's file looked for in its
    // area, then moved there): while the directory's stamp is the one it
    // had then, the name is still missing.
    e = resolver_.FindForCreate(host, &dst, &dst_dir, &exists, &before_dst);
    if (e != IoError::kOk) return e;
    dst_checked = true;
    if (exists) {
      if (::stat(dst.c_str(), &b) != 0) exists = false;  // gone since
    } else if (!resolver_.KnownAbsent(dst_dir, host_name, before_dst)) {
      exists = ::stat(dst.c_str(), &b) == 0;
    }
  } else if (::stat(host.c_str(), &b) == 0) {
    dst = host;
    dst_dir = host_dir;
    exists = true;
  } else {
    e = resolver_.FindForCreate(host, &dst, &dst_dir, &exists, &before_dst);
    if (e != IoError::kOk) return e;
    dst_checked = true;
    if (exists && ::stat(dst.c_str(), &b) != 0) {
      exists = false;  // gone since it was found
    }
  }

  std::string src_dir, src_name, dst_name;
  CaseResolver::Split(src, &src_dir, &src_name);
  CaseResolver::Split(dst, &unused, &dst_name);
  if (exists) {
    // "NUL" as a target must never replace the null device.
    if (IsDevice(b)) return IoError::kAccessDenied;
    if (src_st.st_dev == b.st_dev && src_st.st_ino == b.st_ino) {
      // The target is the source itself under another case: this renames
      // it to the letters as written.
      std::string written_dir, written_name;
      CaseResolver::Split(host, &written_dir, &written_name);
      if (written_name == src_name && src_dir == dst_dir) return IoError::kOk;
      dst = CaseResolver::Join(dst_dir, written_name);
      dst_name = written_name;
      exists = false;
      replace = true;
    } else if (!replace) {
      return IoError::kExists;
    }
  }

  std::optional<CaseResolver::Stamp> before_src =
      dst_checked && dst_dir == src_dir ? before_dst
                                        : resolver_.BeforeChange(src_dir);
  if (dst_dir != src_dir && !dst_checked) {
    before_dst = resolver_.BeforeChange(dst_dir);
  }
  int rc;
  if (replace) {
    rc = ::rename(src.c_str(), dst.c_str());
  } else {
    rc = ::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(),
                     RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without RENAME_NOREPLACE: the check above stands.
      rc = ::rename(src.c_str(), dst.c_str());
    }
  }
  const int rename_errno = errno;
  resolver_.ForgetRecent();
  if (rc != 0) return IoErrorFromErrno(rename_errno);
  if (S_ISDIR(src_st.st_mode)) {
    // Paths below a moved directory changed.
    resolver_.Clear();
    return IoError::kOk;
  }
  std::string_view added = exists ? std::string_view() : dst_name;
  if (dst_dir == src_dir) {
    resolver_.AfterChange(src_dir, before_src, added, src_name);
  } else {
    resolver_.AfterChange(src_dir, before_src, {}, src_name);
    resolver_.AfterChange(dst_dir, before_dst, added, {});
  }
  return IoError::kOk;
}

IoError PosixHost::Remove(std::string_view path) {
  resolver_.BeginCall();
  std::optional<std::string> mapped = MapProgramPath(path);
  if (!mapped || mapped->empty()) return IoError::kNotFound;
  bool had_slash;
  std::string actual = StripTrailingSlashes(std::move(*mapped), &had_slash);
  // Elsewhere than where devices live the name as written is removed at
  // once, and only a failure asks what it was.
  if (!had_slash && !InDeviceDirectory(actual)) {
    std::string_view dir, name;
    CaseResolver::Split(std::string_view(actual), &dir, &name);
    std::optional<CaseResolver::Stamp> before = resolver_.BeforeChange(dir);
    if (::unlink(actual.c_str()) == 0) {
      resolver_.ForgetRecent();
      resolver_.AfterChange(dir, before, {}, name);
      return IoError::kOk;
    }
    if (errno != ENOENT && errno != ENOTDIR && errno != EISDIR &&
        errno != EPERM) {
      return IoErrorFromErrno(errno);
    }
  }
  struct stat st;
  // The name as written is the one to remove (a link, not what it points
  // to); only when it is missing is a case variant looked for.
  if (had_slash || ::lstat(actual.c_str(), &st) != 0) {
    IoError e = FindExisting(path, &actual, &st);
    if (e != IoError::kOk) return e;
    if (::lstat(actual.c_str(), &st) != 0) return IoErrorFromErrno(errno);
  }
  // Directories have their own call; devices ("NUL") are not ours to
  // delete.
  if (S_ISDIR(st.st_mode) || IsDevice(st)) return IoError::kAccessDenied;
  std::string_view dir, name;
  CaseResolver::Split(std::string_view(actual), &dir, &name);
  std::optional<CaseResolver::Stamp> before = resolver_.BeforeChange(dir);
  if (::unlink(actual.c_str()) != 0) {
    return IoErrorFromErrno(errno);
  }
  resolver_.ForgetRecent();
  resolver_.AfterChange(dir, before, {}, name);
  return IoError::kOk;
}

IoError PosixHost::Stat(std::string_view path, FileInfo* info) {
  resolver_.BeginCall();
  std::string actual;
  struct stat st;
  // A directory just looked at is not asked again (the area a TIC's file
  // was looked for in, then made sure of).
  IoError e =
      FindExisting(path, &actual, &st, CaseResolver::Recent::kDirectory);
  if (e != IoError::kOk) return e;
  *info = InfoOf(st);
  return IoError::kOk;
}

IoError PosixHost::LinkStat(std::string_view path, FileInfo* info) {
  resolver_.BeginCall();
  std::string actual;
  struct stat st;
  // A name that exists as written and is no link is told by lstat() alone.
  std::optional<std::string> written = MapProgramPath(path);
  if (written && !written->empty() && written->back() != '/' &&
      ::lstat(written->c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    *info = InfoOf(st);
    return IoError::kOk;
  }
  IoError e = FindExisting(path, &actual, &st);
  if (e != IoError::kOk) {
    // A dangling link is still a name.
    struct stat link;
    std::optional<std::string> mapped = MapProgramPath(path);
    if (!mapped || ::lstat(mapped->c_str(), &link) != 0 ||
        !S_ISLNK(link.st_mode)) {
      return e;
    }
    *info = FileInfo();
    info->is_special = true;
    info->is_symlink = true;
    return IoError::kOk;
  }
  *info = InfoOf(st);
  struct stat link;
  if (::lstat(actual.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    info->is_symlink = true;
  }
  return IoError::kOk;
}

std::string PosixHost::ResolvedPath(std::string_view path) {
  resolver_.BeginCall();
  std::string actual;
  struct stat st;
  if (FindExisting(path, &actual, &st) != IoError::kOk) {
    return std::string(path);
  }
  char* real = ::realpath(actual.c_str(), nullptr);
  if (real == nullptr) return actual;
  std::string out(real);
  std::free(real);
  return out;
}

IoError PosixHost::CopyPermissions(std::string_view from, std::string_view to) {
  resolver_.BeginCall();
  std::string src, dst;
  struct stat from_st, to_st;
  IoError e = FindExisting(from, &src, &from_st);
  if (e != IoError::kOk) return e;
  e = FindExisting(to, &dst, &to_st);
  if (e != IoError::kOk) return e;
  IoError result = IoError::kOk;
  if (from_st.st_uid != to_st.st_uid || from_st.st_gid != to_st.st_gid) {
    // Only root may give a file away; the group alone may still be ours
    // to set.
    if (::chown(dst.c_str(), from_st.st_uid, from_st.st_gid) != 0 &&
        ::chown(dst.c_str(), static_cast<uid_t>(-1), from_st.st_gid) != 0) {
      result = IoErrorFromErrno(errno);
    }
  }
  if (::chmod(dst.c_str(), from_st.st_mode & 07777) != 0) {
    result = IoErrorFromErrno(errno);
  }
  resolver_.ForgetRecent();
  return result;
}

IoError PosixHost::SetModTime(std::string_view path, int64_t mtime) {
  resolver_.BeginCall();
  std::string actual;
  struct stat st;
  IoError e = FindExisting(path, &actual, &st);
  if (e != IoError::kOk) return e;
  if (IsDevice(st)) return IoError::kOk;  // nothing to stamp
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(mtime);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  const int rc = ::utimensat(AT_FDCWD, actual.c_str(), times, 0);
  const int err = errno;
  resolver_.ForgetRecent();
  if (rc != 0) return IoErrorFromErrno(err);
  return IoError::kOk;
}

IoError PosixHost::MakeDirectory(std::string_view path) {
  resolver_.BeginCall();
  std::optional<std::string> mapped = MapProgramPath(path);
  if (!mapped || mapped->empty()) return IoError::kNotFound;
  bool had_slash;
  std::string host = StripTrailingSlashes(std::move(*mapped), &had_slash);
  std::string actual, dir;
  bool exists = false;
  std::optional<CaseResolver::Stamp> before;
  IoError e = resolver_.FindForCreate(host, &actual, &dir, &exists, &before);
  if (e != IoError::kOk) return e;
  if (exists) return IoError::kExists;
  // A name that exists as written fails here with EEXIST.
  const int rc = ::mkdir(actual.c_str(), 0777);
  const int err = errno;
  resolver_.ForgetRecent();
  if (rc != 0) return IoErrorFromErrno(err);
  std::string name, unused;
  CaseResolver::Split(actual, &unused, &name);
  resolver_.AfterChange(dir, before, name, {});
  return IoError::kOk;
}

IoError PosixHost::RemoveDirectory(std::string_view path) {
  resolver_.BeginCall();
  std::string actual;
  struct stat st;
  IoError e = FindExisting(path, &actual, &st);
  if (e != IoError::kOk) return e;
  if (::rmdir(actual.c_str()) != 0) {
    int err = errno;
    resolver_.Clear();
    if (err == ENOTEMPTY || err == EEXIST) return IoError::kIo;
    return IoErrorFromErrno(err);
  }
  // Kept names of the directory and below it are gone with it.
  resolver_.Clear();
  return IoError::kOk;
}

IoError PosixHost::ListDirectory(std::string_view dir,
                                 std::vector<DirEntry>* out) {
  return ListMatching(
      dir, [](std::string_view) { return true; }, out);
}

IoError PosixHost::ListMatching(
    std::string_view dir, const std::function<bool(std::string_view)>& want,
    std::vector<DirEntry>* out) {
  resolver_.BeginCall();
  out->clear();
  std::string actual;
  struct stat dir_st;
  IoError e = FindExisting(dir, &actual, &dir_st);
  if (e != IoError::kOk) return e;
  if (!S_ISDIR(dir_st.st_mode)) return IoError::kNotFound;
  // The listing is a scan: what it finds is kept for case lookups (the
  // stamp was read before it).
  std::vector<std::string> names;
  if (!resolver_.List(actual, CaseResolver::StampOf(dir_st),
                      [&](std::string_view name) {
                        if (want(name)) names.emplace_back(name);
                      })) {
    return IoErrorFromErrno(errno);
  }
  std::sort(names.begin(), names.end());
  out->reserve(names.size());
  for (std::string& name : names) {
    std::string full = CaseResolver::Join(actual, name);
    struct stat st;
    // An entry removed while listing is left out.
    if (::lstat(full.c_str(), &st) != 0) continue;
    FileInfo info;
    if (S_ISLNK(st.st_mode)) {
      struct stat target;
      if (::stat(full.c_str(), &target) == 0) {
        info = InfoOf(target);
      } else {
        info.is_special = true;  // dangling: nothing to read there
      }
      info.is_symlink = true;
    } else {
      info = InfoOf(st);
    }
    out->push_back(DirEntry{std::move(name), info});
  }
  return IoError::kOk;
}

std::string PosixHost::FullPath(std::string_view path) {
  return NormalFullPath(path, CurrentDirectory(), '/');
}

std::string PosixHost::CurrentDirectory() {
  if (!cwd_.empty()) return cwd_;
  std::string buf(4096, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::strlen(buf.c_str()));
  cwd_ = buf;
  return buf;
}

std::string PosixHost::HostPath(std::string_view path) {
  resolver_.BeginCall();
  std::optional<std::string> mapped = MapProgramPath(path);
  if (!mapped) return std::string();
  bool had_slash;
  std::string host = StripTrailingSlashes(std::move(*mapped), &had_slash);
  std::string actual, dir;
  bool found = false;
  std::optional<CaseResolver::Stamp> unused;
  if (resolver_.FindForCreate(host, &actual, &dir, &found, &unused) !=
      IoError::kOk) {
    actual = host;
  }
  if (had_slash) actual += '/';
  // Another program runs in another directory.
  if (actual.empty() || actual[0] != '/') {
    actual = CaseResolver::Join(CurrentDirectory(), actual);
  }
  return actual;
}

int64_t PosixHost::Now() { return static_cast<int64_t>(::time(nullptr)); }

CivilTime PosixHost::LocalTime(int64_t t) {
  FollowTimeZone();
  time_t tt = static_cast<time_t>(t);
  struct tm tm = {};
  CivilTime c;
  if (::localtime_r(&tt, &tm) == nullptr) return c;
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  c.weekday = tm.tm_wday;
  c.yearday = tm.tm_yday;
  return c;
}

int64_t PosixHost::FromLocalTime(const CivilTime& c) {
  FollowTimeZone();
  struct tm tm = {};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(::mktime(&tm));
}

void PosixHost::SleepSeconds(int seconds) {
  resolver_.BeginCall();
  if (seconds <= 0) return;
  FlushScreen();
  struct timespec req = {seconds, 0};
  struct timespec rem;
  while (::nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

int PosixHost::RunProgram(const std::vector<std::string>& argv,
                          const ProcessOptions& options) {
  resolver_.BeginCall();
  if (argv.empty()) return -1;
  std::string dir;
  if (!options.working_directory.empty()) {
    dir = HostPath(options.working_directory);
    if (dir.empty()) return -1;
  }
  std::string program = argv[0];
  bool has_dir =
      program.find_first_of("/\\") != std::string::npos || HasDrive(program);
  if (has_dir) {
    // Resolved here, as a relative name means our directory, not `dir`.
    program = HostPath(program);
    if (program.empty()) return -1;
  }
  return Spawn(program, argv, !has_dir, dir);
}

int PosixHost::RunShell(const std::string& command,
                        const ProcessOptions& options) {
  resolver_.BeginCall();
  std::string dir;
  if (!options.working_directory.empty()) {
    dir = HostPath(options.working_directory);
    if (dir.empty()) return -1;
  }
  return Spawn("/bin/sh", {"sh", "-c", command}, false, dir);
}

int PosixHost::ProcessId() {
  // Read once (every busy flag carries it); a forked child (a test's death
  // test) reads its own again.
  static int pid = [] {
    ::pthread_atfork(nullptr, nullptr, [] { pid = 0; });
    return 0;
  }();
  if (pid == 0) pid = static_cast<int>(::getpid());
  return pid;
}

bool PosixHost::ProcessRunning(int pid) {
  if (pid <= 0) return true;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

void PosixHost::WriteStdout(std::string_view text) {
  ScreenBuffer& screen = Screen();
  if (!screen.checked) {
    screen.checked = true;
    screen.terminal = ::isatty(STDOUT_FILENO) != 0;
    if (!screen.terminal) std::atexit(FlushScreen);
  }
  if (screen.terminal) {
    WriteAll(STDOUT_FILENO, text);
    return;
  }
  screen.text.append(text);
  if (screen.text.size() >= kScreenBuffer) FlushScreen();
}

void PosixHost::WriteStderr(std::string_view text) {
  FlushScreen();
  WriteAll(STDERR_FILENO, text);
}

bool PosixHost::ReadConsoleLine(std::string* line) {
  resolver_.BeginCall();
  FlushScreen();
  line->clear();
  // Byte by byte, so that nothing beyond the line is taken from a shared
  // input (a batch file's here-document feeding several programs).
  char c;
  bool any = false;
  for (;;) {
    ssize_t r = ::read(STDIN_FILENO, &c, 1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return any;
    any = true;
    if (c == '\n') break;
    line->push_back(c);
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

std::optional<std::string> PosixHost::GetEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

}  // namespace zam
