// An in-memory Host for unit tests: files and directories kept by
// case-folded full path, a log of every call, failures on request, a fake
// clock, scripted programs and captured console output.
//
//   FakeHost host;
//   ScopedHost scoped(&host);
//   host.WriteFile("C:\\IN\\A.TIC", "Area TEST\r\n");
//   host.FailOpen("C:\\IN\\A.TIC", IoError::kSharingViolation, 3);
//   ... code under test ...
//   EXPECT_EQ(host.sleep_count(), 3);
//   EXPECT_THAT(host.calls(), Contains("Remove C:\\IN\\A.TIC"));
//
// Paths: '\' and '/' alike; "X:" drive letters; a path starting with '\'
// belongs to the current directory's drive, one starting with '/' to a
// drive-less tree of its own (POSIX-form paths); relative paths are taken
// against the current directory ("C:\" unless changed). Every drive root
// exists. A new name keeps the letters as written, unless a case variant
// exists, which is then used.
//
// Sharing modes and region locks between open handles follow the same
// rules as the Linux host: a deny-write reader holds a shared lock, a
// deny-write writer and a deny-all open an exclusive one; deny-none opens
// hold nothing but fail against holders that deny their access (a reader
// only against deny-all, a writer against every holder). Removing or
// replacing a file that is open leaves the handles working on the old
// content, as on POSIX.
//
// Handles must not outlive their FakeHost. Not thread-safe.
#ifndef ZAM_PLATFORM_TESTING_FAKE_HOST_H_
#define ZAM_PLATFORM_TESTING_FAKE_HOST_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace zam {

class FakeHost : public Host {
 public:
  // For the failure counts: fail every time from now on.
  static constexpr int kAlways = -1;
  // The clock's start: 2026-01-01 00:00:00 UTC.
  static constexpr int64_t kDefaultNow = 1767225600;

  FakeHost();
  ~FakeHost() override;
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // --- Setting up and inspecting files (not recorded in calls()). ---

  // Creates or replaces the file, creating missing directories; its mtime
  // becomes Now().
  void WriteFile(std::string_view path, std::string_view bytes);
  // The content, or nullopt when no file has that name (any case).
  std::optional<std::string> ReadFile(std::string_view path) const;
  // True when a file or directory has that name (any case).
  bool Exists(std::string_view path) const;
  // Creates the directory and every missing one above it.
  void MakeDirs(std::string_view path);
  void SetMtime(std::string_view path, int64_t mtime);
  // A read-only file: opens for writing fail with kAccessDenied.
  void SetReadOnly(std::string_view path, bool read_only);
  // Every file and directory as stored (with its letter case), in byte
  // order; directories end with their separator.
  std::vector<std::string> ListAll() const;
  // The number of handles open on the file.
  int OpenHandles(std::string_view path) const;

  // --- Failures on request. ---

  // The next `count` opens of a matching path fail with `error` (before
  // anything else is checked). `path_or_pattern` may hold '*' and '?'; it
  // is matched without regard to case against the full path, or against
  // the file name alone when it has no separator.
  void FailOpen(std::string_view path_or_pattern, IoError error, int count);
  // The same for renames (matched against the source or the target) and
  // removes.
  void FailRename(std::string_view path_or_pattern, IoError error, int count);
  void FailRemove(std::string_view path_or_pattern, IoError error, int count);
  // From now on at most `bytes` more may be stored; a write beyond stores
  // what fits and fails with kNoSpace. Removing files gives space back.
  void SetDiskSpace(uint64_t bytes);
  // A process killed part-way: from now on `steps` more changes reach the
  // files, counting each write and each create, truncate, rename, remove,
  // time set and directory made or removed as one; every change after
  // them fails with kIo and changes nothing. The files then hold what a
  // kill at that step leaves behind. With `cut_writes` each byte written
  // is a step, and the write that crosses the count keeps its first part
  // and reports success (the process would never see the rest fail), as
  // a write that a kill cuts short. nullopt: no kill.
  void KillAfter(std::optional<uint64_t> steps, bool cut_writes = false) {
    steps_until_kill_ = steps;
    kill_cuts_writes_ = cut_writes;
  }

  // --- The record of calls. ---

  // One line per Host call, the path in full form as passed (not the
  // stored case): "Open C:\X\A.TIC", "Rename C:\A C:\B", "Remove ...",
  // "Stat ...", "SetModTime ...", "MakeDirectory ...", "RemoveDirectory
  // ...", "ListDirectory ...", "Sleep 1", "Run arg0 arg1", "Shell cmd".
  const std::vector<std::string>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

  // --- Clock. ---

  void SetNow(int64_t t) { now_ = t; }
  // Local time is UTC plus this many seconds.
  void SetUtcOffset(int64_t seconds) { utc_offset_ = seconds; }
  int sleep_count() const { return sleep_count_; }
  int64_t slept_seconds() const { return slept_seconds_; }

  // --- Programs, console, environment, host properties. ---

  // RunProgram and RunShell return these codes in turn, then 0; a handler,
  // when set, is called instead (it may change files) and its result
  // returned.
  void QueueExitCode(int code) { exit_codes_.push_back(code); }
  using ProgramHandler = std::function<int(const std::vector<std::string>&)>;
  void SetProgramHandler(ProgramHandler handler) {
    handler_ = std::move(handler);
  }
  // Every argv run (a shell command as {"<shell>", command}).
  const std::vector<std::vector<std::string>>& programs_run() const {
    return programs_run_;
  }
  // The working directory of each of programs_run() (empty: ours).
  const std::vector<std::string>& program_directories() const {
    return program_directories_;
  }

  void QueueConsoleLine(std::string line) {
    console_.push_back(std::move(line));
  }
  const std::string& stdout_text() const { return stdout_; }
  const std::string& stderr_text() const { return stderr_; }
  void ClearOutput() {
    stdout_.clear();
    stderr_.clear();
  }

  void SetEnv(std::string_view name, std::string_view value);
  void UnsetEnv(std::string_view name);

  // The current directory (must be absolute).
  void SetCurrentDirectory(std::string_view dir);
  void set_lower_case_outbound(bool lower) { lower_case_outbound_ = lower; }

  // --- Host. ---

  std::unique_ptr<File> Open(std::string_view path, const OpenOptions& options,
                             IoError* error) override;
  IoError Rename(std::string_view from, std::string_view to,
                 bool replace) override;
  IoError Remove(std::string_view path) override;
  IoError Stat(std::string_view path, FileInfo* info) override;
  IoError SetModTime(std::string_view path, int64_t mtime) override;
  IoError MakeDirectory(std::string_view path) override;
  IoError RemoveDirectory(std::string_view path) override;
  IoError ListDirectory(std::string_view dir,
                        std::vector<DirEntry>* out) override;
  std::string FullPath(std::string_view path) override;
  std::string CurrentDirectory() override { return cwd_; }
  char Separator() const override { return '\\'; }
  bool LowerCaseOutbound() const override { return lower_case_outbound_; }
  // The full path, with existing components in their stored case.
  std::string HostPath(std::string_view path) override;

  int64_t Now() override { return now_; }
  CivilTime LocalTime(int64_t t) override;
  int64_t FromLocalTime(const CivilTime& c) override;
  void SleepSeconds(int seconds) override;

  using Host::RunProgram;
  using Host::RunShell;
  int RunProgram(const std::vector<std::string>& argv,
                 const ProcessOptions& options) override;
  int RunShell(const std::string& command,
               const ProcessOptions& options) override;
  int ProcessId() override { return process_id_; }
  bool ProcessRunning(int pid) override {
    return pid == process_id_ || running_.count(pid) > 0;
  }
  // Other processes that exist (busy-flag owners, say).
  void SetProcessRunning(int pid, bool running) {
    if (running) {
      running_.insert(pid);
    } else {
      running_.erase(pid);
    }
  }

  void WriteStdout(std::string_view text) override { stdout_ += text; }
  void WriteStderr(std::string_view text) override { stderr_ += text; }
  bool ReadConsoleLine(std::string* line) override;
  std::optional<std::string> GetEnv(std::string_view name) override;

  // Implementation types, public only for the handle class in the .cc.
  struct Node;
  class FakeFile;

 private:
  // A program path taken apart: root ("C:" or "" for the drive-less tree)
  // and components, "." and ".." applied.
  struct Parsed {
    std::string root;
    std::vector<std::string> parts;
    bool trailing_separator = false;
  };
  struct Failure {
    std::string pattern;
    IoError error;
    int count;
  };

  std::optional<Parsed> Parse(std::string_view path) const;
  static std::string KeyOf(const Parsed& p);
  static std::string KeyOfParent(const Parsed& p);
  // The display form of `p`: existing components in their stored case.
  std::string DisplayOf(const Parsed& p) const;
  std::string Written(const Parsed& p) const;
  std::shared_ptr<Node> Find(const Parsed& p) const;
  bool ParentIsDirectory(const Parsed& p) const;
  std::shared_ptr<Node> FindByPath(std::string_view path) const;
  void Record(std::string line) { calls_.push_back(std::move(line)); }
  IoError TakeFailure(std::vector<Failure>* list,
                      const std::vector<std::string>& paths);
  void ForgetNode(const std::string& key);

  // Disk space accounting, used by the handles.
  bool Consume(uint64_t bytes, uint64_t* granted);
  void Release(uint64_t bytes);

  std::map<std::string, std::shared_ptr<Node>> nodes_;  // by folded path
  std::vector<Failure> open_failures_;
  std::vector<Failure> rename_failures_;
  std::vector<Failure> remove_failures_;
  std::optional<uint64_t> free_space_;
  std::optional<uint64_t> steps_until_kill_;
  bool kill_cuts_writes_ = false;
  // False once the kill of KillAfter has come; otherwise takes one step.
  bool Step();
  std::vector<std::string> calls_;
  int64_t now_ = kDefaultNow;
  int64_t utc_offset_ = 0;
  int sleep_count_ = 0;
  int64_t slept_seconds_ = 0;
  std::deque<int> exit_codes_;
  ProgramHandler handler_;
  std::vector<std::vector<std::string>> programs_run_;
  std::vector<std::string> program_directories_;
  std::deque<std::string> console_;
  std::string stdout_;
  std::string stderr_;
  std::map<std::string, std::string> env_;
  std::string cwd_ = "C:\\";
  bool lower_case_outbound_ = false;
  int process_id_ = 4242;
  std::set<int> running_;
};

}  // namespace zam

#endif  // ZAM_PLATFORM_TESTING_FAKE_HOST_H_
