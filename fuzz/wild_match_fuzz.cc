// Wildcard matching on any pattern and name: no crash, and the properties
// every caller relies on.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/wild_match.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  size_t cut = all.find('\0');
  std::string_view pattern = all.substr(0, cut);
  std::string_view name =
      cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);

  (void)zam::WildMatch(pattern, name);
  (void)zam::TagMatch(name, pattern);
  (void)zam::FindText(name, pattern);

  // A name without wildcard characters matches itself, in any case, and
  // "*" matches every name.
  if (name.find_first_of("*?") == std::string_view::npos) {
    Check(zam::WildMatch(name, name));
    Check(name.empty() || name[0] == '<' || zam::WildMatch("*", name));
  }
  size_t at = zam::FindText(name, pattern);
  Check(at == std::string_view::npos ||
        zam::EqualsNoCase(name.substr(at, pattern.size()), pattern));
  return 0;
}
