/*
 * Folds errno values into the host's few IoError kinds with a single switch; a code without a case
 * of its own becomes kIo.
 */
#include "platform/posix_error.h"

#include <cerrno>

namespace zam {

IoError IoErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return IoError::kOk;
    case ENOENT:
    case ENOTDIR:
      return IoError::kNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return IoError::kAccessDenied;
    case EEXIST:
      return IoError::kExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return IoError::kNoSpace;
    case EWOULDBLOCK:
      return IoError::kSharingViolation;
    case ENAMETOOLONG:
    case EINVAL:
    // open() also reports this for a symbolic link refused by O_NOFOLLOW.
    case ELOOP:
      return IoError::kInvalid;
    default:
      return IoError::kIo;
  }
}

}  // namespace zam
