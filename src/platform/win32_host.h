// The Windows host: program paths are Windows paths as they stand (the file
// system finds names without regard to case and knows the drive letters),
// sharing modes and region locks are the system's, text crosses the
// boundary as UTF-16.
#ifndef ZAM_PLATFORM_WIN32_HOST_H_
#define ZAM_PLATFORM_WIN32_HOST_H_

#include <string>
#include <string_view>

#include "platform/host.h"

namespace zam {

class Win32Host : public Host {
 public:
  // Keeps a missing drive or an empty floppy from opening a dialog box.
  Win32Host();
  ~Win32Host() override = default;

  std::unique_ptr<File> Open(std::string_view path, const OpenOptions& options,
                             IoError* error) override;
  IoError Rename(std::string_view from, std::string_view to,
                 bool replace) override;
  IoError Remove(std::string_view path) override;
  // Without the identity (zero): GetFileAttributesExW tells none, and an
  // open for it costs too much where thousands of files are looked at. A
  // DOS device name ("CON", "COM1.TXT") is a device.
  IoError Stat(std::string_view path, FileInfo* info) override;
  // A symbolic link or a junction (a reparse point of those kinds) is a
  // link; other reparse points (deduplicated or cloud files) are files.
  IoError LinkStat(std::string_view path, FileInfo* info) override;
  // The final path of the file (GetFinalPathNameByHandleW) as a plain
  // drive path ("C:\Fido\Files.bbs") or UNC path, in the letter case the
  // directories store.
  std::string ResolvedPath(std::string_view path) override;
  // Copies the hidden, system, archive and not-indexed attributes (see
  // host.h for what is not copied).
  IoError CopyPermissions(std::string_view from, std::string_view to) override;
  IoError SetModTime(std::string_view path, int64_t mtime) override;
  IoError MakeDirectory(std::string_view path) override;
  IoError RemoveDirectory(std::string_view path) override;
  IoError ListDirectory(std::string_view dir,
                        std::vector<DirEntry>* out) override;
  IoError ListMatching(std::string_view dir,
                       const std::function<bool(std::string_view)>& want,
                       std::vector<DirEntry>* out) override;
  std::string FullPath(std::string_view path) override;
  std::string CurrentDirectory() override;
  char Separator() const override { return '\\'; }
  bool LowerCaseOutbound() const override { return false; }
  // FullPath() with every '/' as '\'.
  std::string HostPath(std::string_view path) override;

  int64_t Now() override;
  CivilTime LocalTime(int64_t t) override;
  int64_t FromLocalTime(const CivilTime& c) override;
  void SleepSeconds(int seconds) override;

  // argv[0] without a directory is searched on %PATH% (".exe" added when
  // it has no extension); the arguments are quoted for CommandLineToArgvW.
  int RunProgram(const std::vector<std::string>& argv,
                 const ProcessOptions& options) override;
  // %ComSpec% /v:off /s /c "command" (cmd.exe when ComSpec is not set).
  int RunShell(const std::string& command,
               const ProcessOptions& options) override;
  // For cmd.exe, by QuoteCmdArgument() (argv_quote.h): the program started
  // reads `value` as it stands and cmd acts on none of its characters.
  std::string QuoteForShell(std::string_view value) const override;
  int ProcessId() override;
  bool ProcessRunning(int pid) override;

  void WriteStdout(std::string_view text) override;
  void WriteStderr(std::string_view text) override;
  bool ReadConsoleLine(std::string* line) override;
  std::optional<std::string> GetEnv(std::string_view name) override;

 private:
  std::string cwd_;  // read once, as on POSIX: nothing changes it
};

}  // namespace zam

#endif  // ZAM_PLATFORM_WIN32_HOST_H_
