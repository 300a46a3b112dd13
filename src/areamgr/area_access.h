// Who may have an area added, by FileFix or by automatic area creation.
#ifndef ZAM_AREAMGR_AREA_ACCESS_H_
#define ZAM_AREAMGR_AREA_ACCESS_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "areamgr/filebone_list.h"
#include "config/config.h"

namespace zam {

// True when a link with `level` and `keys` may have area `tag` added: the
// first ProtArea whose mask matches the tag (TagMatch) names the level and
// keys needed; with none matching, level 65535 and every key are needed.
// A backbone area (may be null) adds its own level and keys.
[[nodiscard]] bool HasAccess(std::string_view tag, uint16_t level,
                             uint32_t keys, const FileBoneArea* bone,
                             const std::vector<ProtAreaRec>& prot_areas);

}  // namespace zam

#endif  // ZAM_AREAMGR_AREA_ACCESS_H_
