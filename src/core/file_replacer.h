// Rewrites a shared file through a temporary in the same directory:
// write the temporary, then Commit() swaps it in. The swap replaces the old
// file in one step, so readers see either the whole old list or the whole
// new one and a killed run leaves one of them. Without Commit() the
// temporary is removed and the original stays untouched.
#ifndef ZAM_CORE_FILE_REPLACER_H_
#define ZAM_CORE_FILE_REPLACER_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace zam {

class FileReplacer {
 public:
  // `target`: the file to replace; when it is a symbolic link, the file
  // the link leads to (target() tells), with the temporary beside that
  // file. `temp_extension`: the temporary's extension (".$$$"). The
  // temporary gets the replaced file's owner, group and permissions.
  FileReplacer(std::string_view target, std::string_view temp_extension);
  ~FileReplacer();
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;

  // Creates the temporary (deny all). Null on failure, *error says why;
  // Begin() may then be called again.
  [[nodiscard]] File* Begin(IoError* error = nullptr);
  // The open temporary, or null before Begin().
  File* file() { return file_.get(); }
  // Hands the open temporary to a writer; Commit() then closes nothing.
  std::unique_ptr<File> TakeFile() { return std::move(file_); }
  // Syncs, closes and renames the temporary over the target. kInvalid
  // before Begin(); kOk again after a successful Commit(). When the rename
  // fails (another program holds the target) the temporary stays, closed,
  // and a later Commit() tries the rename again. A failed sync or close
  // removes the temporary: the target stays as it was, and a later
  // Commit() gives kInvalid.
  [[nodiscard]] IoError Commit();

  const std::string& temp_path() const { return temp_path_; }
  const std::string& target() const { return target_; }

 private:
  std::string target_;
  std::string temp_path_;
  std::unique_ptr<File> file_;
  bool begun_ = false;
  bool committed_ = false;
};

}  // namespace zam

#endif  // ZAM_CORE_FILE_REPLACER_H_
