#include "core/file_replacer.h"

#include "core/path.h"

namespace zam {

// A target that is a symbolic link (a BBS's list shared into an area) is
// rewritten where the link leads, in that file's own directory: replacing
// the link by a plain file would part the two for good.
FileReplacer::FileReplacer(std::string_view target,
                           std::string_view temp_extension)
    : target_(CurrentHost().ResolvedPath(target)),
      temp_path_(ChangeExtension(target_, temp_extension)) {}

FileReplacer::~FileReplacer() {
  if (!begun_ || committed_) return;
  file_.reset();
  (void)CurrentHost().Remove(temp_path_);
}

File* FileReplacer::Begin(IoError* error) {
  OpenOptions options;
  options.access = Access::kReadWrite;
  options.disposition = Disposition::kCreateAlways;
  options.share = Share::kDenyAll;
  IoError e = IoError::kOk;
  file_ = CurrentHost().Open(temp_path_, options, &e);
  if (error) *error = e;
  if (!file_) return nullptr;
  // The rewrite keeps the owner, group and permissions the sysop gave the
  // file (best effort: another owner than ours needs root).
  FileInfo info;
  if (CurrentHost().Stat(target_, &info) == IoError::kOk) {
    (void)CurrentHost().CopyPermissions(target_, temp_path_);
  }
  begun_ = true;
  committed_ = false;
  return file_.get();
}

IoError FileReplacer::Commit() {
  if (!begun_) return IoError::kInvalid;
  if (committed_) return IoError::kOk;
  if (file_) {
    IoError e = file_->Sync();
    IoError c = file_->Close();
    file_.reset();
    if (e == IoError::kOk) e = c;
    if (e != IoError::kOk) {
      // The temporary is kept out of place unless every byte reached it,
      // also by a later Commit().
      (void)CurrentHost().Remove(temp_path_);
      begun_ = false;
      return e;
    }
  }
  IoError e = CurrentHost().Rename(temp_path_, target_, /*replace=*/true);
  if (e != IoError::kOk) return e;
  committed_ = true;
  return IoError::kOk;
}

}  // namespace zam
