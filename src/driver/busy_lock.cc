#include "driver/busy_lock.h"

#include "core/file_ops.h"
#include "core/path.h"

namespace zam {

BusyLock::BusyLock(std::string_view path)
    : file_name_(ChangeExtension(path, ".BSY")) {}

BusyLock::~BusyLock() { Release(); }

BusyLock::Result BusyLock::Acquire(int timeout) {
  if (file_) return Result::kHeld;
  OpenOptions options;
  options.access = Access::kWrite;
  options.disposition = Disposition::kOpenAlways;
  options.share = Share::kDenyAll;
  file_ = OpenSharedRetry(file_name_, options, timeout);
  return file_ ? Result::kHeld : Result::kNotHeld;
}

void BusyLock::Release() {
  if (!file_) return;
  // The name goes before the handle: a waiter that gets the handle of the
  // removed file next sees that the name is gone and opens it afresh, so
  // two runs never both believe they hold the lock.
  (void)CurrentHost().Remove(file_name_);
  (void)file_->Close();
  file_.reset();
}

}  // namespace zam
