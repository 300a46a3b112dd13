// Program paths of any text through the Linux host's path logic: no crash,
// and the properties callers rely on (a full path is free of "." and ".."
// and stays as it is when made full again; the host text of a path has no
// backslash).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/posix_host.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool HasDotPart(std::string_view p) {
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view part = p.substr(i, j - i);
    if (part == "." || part == "..") return true;
    i = j + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view path(reinterpret_cast<const char*>(data), size);
  if (path.find('\0') != std::string_view::npos) return 0;

  static zam::PosixHost posix;
  std::string full = posix.FullPath(path);
  Check(!HasDotPart(full));
  Check(posix.FullPath(full) == full);
  if (std::optional<std::string> host = zam::MapProgramPath(path)) {
    Check(host->find('\\') == std::string::npos);
  }
  return 0;
}
