// The Linux host: program paths mapped to host paths (drive letters through
// $ZAM_DRIVE_<letter>, names found without regard to case), sharing modes
// emulated with flock(), region locks with open-file-description locks.
#ifndef ZAM_PLATFORM_POSIX_HOST_H_
#define ZAM_PLATFORM_POSIX_HOST_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/case_resolver.h"
#include "platform/host.h"

namespace zam {

// The host text of program path `path`, without any lookup: every '\'
// becomes '/', and "X:rest" becomes $ZAM_DRIVE_X + "/" + rest (the letter
// in upper case). A last component "NUL" (any case) is the null device.
// nullopt when the path has a drive letter whose variable is not set.
std::optional<std::string> MapProgramPath(std::string_view path);

class PosixHost : public Host {
 public:
  PosixHost();
  ~PosixHost() override;

  std::unique_ptr<File> Open(std::string_view path, const OpenOptions& options,
                             IoError* error) override;
  IoError Rename(std::string_view from, std::string_view to,
                 bool replace) override;
  IoError Remove(std::string_view path) override;
  IoError Stat(std::string_view path, FileInfo* info) override;
  IoError LinkStat(std::string_view path, FileInfo* info) override;
  std::string ResolvedPath(std::string_view path) override;
  IoError CopyPermissions(std::string_view from, std::string_view to) override;
  IoError SetModTime(std::string_view path, int64_t mtime) override;
  IoError MakeDirectory(std::string_view path) override;
  IoError RemoveDirectory(std::string_view path) override;
  IoError ListDirectory(std::string_view dir,
                        std::vector<DirEntry>* out) override;
  // Only the names `want` accepts are stat()ed.
  IoError ListMatching(std::string_view dir,
                       const std::function<bool(std::string_view)>& want,
                       std::vector<DirEntry>* out) override;
  std::string FullPath(std::string_view path) override;
  std::string CurrentDirectory() override;
  char Separator() const override { return '/'; }
  bool LowerCaseOutbound() const override { return true; }
  std::string HostPath(std::string_view path) override;

  int64_t Now() override;
  CivilTime LocalTime(int64_t t) override;
  int64_t FromLocalTime(const CivilTime& c) override;
  void SleepSeconds(int seconds) override;

  using Host::RunProgram;
  using Host::RunShell;
  int RunProgram(const std::vector<std::string>& argv,
                 const ProcessOptions& options) override;
  int RunShell(const std::string& command,
               const ProcessOptions& options) override;
  int ProcessId() override;
  bool ProcessRunning(int pid) override;

  void WriteStdout(std::string_view text) override;
  void WriteStderr(std::string_view text) override;
  bool ReadConsoleLine(std::string* line) override;
  std::optional<std::string> GetEnv(std::string_view name) override;

  // Directory scans made by the case lookups so far (benchmarks, tests).
  uint64_t directory_scans() const { return resolver_.scans(); }
  // Names the case lookups keep one by one (benchmarks, tests).
  uint64_t kept_names() const { return resolver_.kept_names(); }

 private:
  // The host path of an existing file or directory (case resolved) and
  // its stat().
  // `recent` as for CaseResolver::FindExisting.
  IoError FindExisting(
      std::string_view path, std::string* actual, struct stat* st,
      CaseResolver::Recent recent = CaseResolver::Recent::kAfterChange);
  // True when host path `host` is below /dev, where device nodes live.
  bool InDeviceDirectory(const std::string& host);
  // One try of Open() on host path `host`. *stale is set when the lock was
  // taken on a file that no longer has the name.
  std::unique_ptr<File> OpenOnce(const std::string& host,
                                 const OpenOptions& options, IoError* error,
                                 bool* stale);

  CaseResolver resolver_;
  // The current directory, read once: nothing in the program changes it
  // (the host offers no call to), and every relative path and flow-file
  // line would otherwise ask for it again.
  std::string cwd_;
};

}  // namespace zam

#endif  // ZAM_PLATFORM_POSIX_HOST_H_
