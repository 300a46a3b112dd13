// errno values as IoError, for the POSIX host.
#ifndef ZAM_PLATFORM_POSIX_ERROR_H_
#define ZAM_PLATFORM_POSIX_ERROR_H_

#include "platform/host.h"

namespace zam {

// ENOENT/ENOTDIR -> kNotFound, EACCES/EPERM/EISDIR/EROFS -> kAccessDenied,
// EEXIST -> kExists, ENOSPC/EDQUOT/EFBIG -> kNoSpace, EWOULDBLOCK ->
// kSharingViolation, ENAMETOOLONG/EINVAL -> kInvalid, anything else kIo.
IoError IoErrorFromErrno(int err);

}  // namespace zam

#endif  // ZAM_PLATFORM_POSIX_ERROR_H_
