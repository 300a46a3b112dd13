// The FileBone list reader on any list text: no crash, and an index that
// holds together: every area read is found again by its tag, the walk
// without a filter yields each once, and the fields stay in their ranges.
//
// Input: two list files separated by a NUL byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "areamgr/filebone_list.h"
#include "config/file_link.h"
#include "core/wild_match.h"
#include "platform/host.h"
#include "platform/testing/fake_host.cc"  // NOLINT(build/include)
#include "platform/testing/fake_host.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  std::string_view first = input.substr(0, nul);
  std::string_view second =
      nul == std::string_view::npos ? "" : input.substr(nul + 1);

  zam::FakeHost host;
  zam::ScopedHost scoped(&host);
  host.MakeDirs("C:\\BONE");
  host.WriteFile("C:\\BONE\\ONE.NA", first);
  host.WriteFile("C:\\BONE\\TWO.NA", second);
  zam::FileBoneList list;
  Check(list.ParseStatement("FileBone C:\\BONE\\ONE.NA S F 2:5020/2 0") ==
        zam::StatementResult::kDone);
  Check(list.ParseStatement("FileBone C:\\BONE\\TWO.NA S F 2:5020/3 0") ==
        zam::StatementResult::kDone);

  const size_t count = list.AreaCount();
  zam::BoneFilter all;
  all.skip_local = false;
  size_t walked = 0;
  for (auto a = list.FirstBoneArea(all); a; a = list.NextBoneArea()) {
    ++walked;
    Check(!a->tag().empty() && a->tag().size() <= 79);
    Check(a->description().size() <= 79);
    Check(a->direction() == zam::kDirectionIn ||
          a->direction() == zam::kDirectionOut ||
          a->direction() == zam::kDirectionBoth);
    Check(a->distribution() >= zam::kBoneAllHubs &&
          a->distribution() <= zam::kBonePrivate);
    Check(!a->local());
    const std::string tag(a->tag());
    std::optional<zam::FileBoneArea> found = list.FindBoneArea(tag, false);
    Check(found.has_value() && zam::EqualsNoCase(found->tag(), tag));
    Check(found->source().number <= a->source().number);
  }
  Check(walked == count);

  // Marking the first area's tag takes every area of that tag out of the
  // walk that skips local areas, and no other.
  if (auto a = list.FirstBoneArea(all)) {
    const std::string tag(a->tag());
    size_t same = 0;
    for (auto b = list.FirstBoneArea(all); b; b = list.NextBoneArea()) {
      same += zam::EqualsNoCase(b->tag(), tag);
    }
    (void)list.FindBoneArea(tag, true);
    size_t left = 0;
    for (auto b = list.FirstBoneArea(zam::BoneFilter{}); b;
         b = list.NextBoneArea()) {
      Check(!zam::EqualsNoCase(b->tag(), tag));
      ++left;
    }
    Check(left == count - same);
  }
  return 0;
}
