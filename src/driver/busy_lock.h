// A lock file held open with all sharing denied: the instance lock of a
// configuration file ("zam.BSY" beside "zam.cfg") and the Maximus file-base
// lock ("FileBase.BSY"). The open handle is the lock; a stale file left by a
// killed run blocks nobody.
#ifndef ZAM_DRIVER_BUSY_LOCK_H_
#define ZAM_DRIVER_BUSY_LOCK_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace zam {

class BusyLock {
 public:
  // The lock file is `path` with its extension replaced by ".BSY".
  explicit BusyLock(std::string_view path);
  ~BusyLock();  // Release()
  BusyLock(const BusyLock&) = delete;
  BusyLock& operator=(const BusyLock&) = delete;

  enum class Result { kHeld, kNotHeld };
  // Opens the lock file for writing (created if absent, all sharing
  // denied), retrying one second apart up to `timeout` times while another
  // holder denies it. kNotHeld on a time-out or any other failure; then
  // Release() leaves the other holder's file alone.
  [[nodiscard]] Result Acquire(int timeout);
  // When held: deletes the file and closes the handle.
  void Release();

  bool held() const { return file_ != nullptr; }
  const std::string& file_name() const { return file_name_; }

 private:
  std::string file_name_;
  std::unique_ptr<File> file_;
};

}  // namespace zam

#endif  // ZAM_DRIVER_BUSY_LOCK_H_
