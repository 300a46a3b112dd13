#include "filebase/file_id_diz.h"

#include <vector>

#include "core/external_command.h"
#include "core/file_ops.h"
#include "core/log.h"
#include "core/path.h"
#include "filebase/archivers.h"
#include "platform/host.h"

namespace zam {

namespace {

// Removes everything inside `dir` and then `dir`. An entry that is a link
// is removed itself, never what it points to. False when something stays.
bool RemoveTree(const std::string& dir) {
  Host& host = CurrentHost();
  std::vector<DirEntry> entries;
  if (host.ListDirectory(dir, &entries) != IoError::kOk) return false;
  bool ok = true;
  for (const DirEntry& e : entries) {
    const std::string path = JoinPath(dir, e.name);
    if (host.Remove(path) == IoError::kOk) continue;
    if (!e.info.is_directory || !RemoveTree(path)) ok = false;
  }
  return host.RemoveDirectory(dir) == IoError::kOk && ok;
}

// A new empty directory of our own; empty when none could be made.
std::string MakePrivateDirectory() {
  Host& host = CurrentHost();
  std::string base;
  for (const char* var : {"TMPDIR", "TEMP", "TMP"}) {
    if (std::optional<std::string> v = host.GetEnv(var); v && !v->empty()) {
      base = *v;
      break;
    }
  }
  if (base.empty())
    base = host.Separator() == '/' ? "/tmp" : host.CurrentDirectory();
  for (int n = 0; n < 100; ++n) {
    std::string dir =
        JoinPath(base, StringPrintf("zamdiz.%d.%d", host.ProcessId(), n));
    // Never one that exists: whoever made it could have put anything in.
    const IoError e = host.MakeDirectory(dir);
    if (e == IoError::kOk) return dir;
    if (e != IoError::kExists) return {};
  }
  return {};
}

// Removes the directory when it goes out of scope.
class PrivateDirectory {
 public:
  PrivateDirectory() : path_(MakePrivateDirectory()) {}
  ~PrivateDirectory() {
    if (!path_.empty() && !RemoveTree(path_))
      LogScreen("!Cannot remove %s\n", path_.c_str());
  }
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

std::string CleanDizText(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size() && out.size() < kDizMax; ++i) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == 0x1A) break;  // the DOS end of a text file
    if (c == '\r') {
      // CR LF and a lone CR both end a line.
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      out += '\n';
    } else if (c == '\n' || c == '\t') {
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

RunStatus ReadDizFromArchive(const Config& config,
                             std::string_view archive_path, std::string* text) {
  text->clear();
  if (!config.compress_cfg.has_value()) {
    LogScreen("!CompressCfg not defined !\n");
    return RunStatus::Stop(ExitCode::kHatchInput);
  }
  const std::vector<ArchiverDef> defs = ReadArchiverDefs(*config.compress_cfg);
  if (defs.empty()) return RunStatus::Continue();
  PrivateDirectory dir;
  if (dir.path().empty()) return RunStatus::Continue();
  const int result = ExtractFromArchive(defs, archive_path, kFileIdDiz,
                                        ProcessOptions{dir.path()});
  if (result == kCommandNotRun || result == kArchiveNotRecognised ||
      result == kArchiveCannotOpen)
    return RunStatus::Continue();
  // The host finds the member in whatever letter case the archiver wrote.
  std::unique_ptr<File> file = OpenSharedRetry(
      JoinPath(dir.path(), kFileIdDiz),
      OpenOptions{Access::kRead, Disposition::kOpenExisting, Share::kDenyWrite},
      kRetriesDefault);
  if (file == nullptr) return RunStatus::Continue();
  std::string raw;
  // Room for CR LF pairs that become one character each.
  if (ReadAt(file.get(), 0, 2 * kDizMax + 1, &raw) != IoError::kOk)
    return RunStatus::Continue();
  *text = CleanDizText(raw);
  return RunStatus::Continue();
}

}  // namespace zam
