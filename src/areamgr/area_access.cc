/*
 * Runs two tests that must both pass, so a backbone area can tighten what the rules grant but
 * never loosen it.
 */
#include "areamgr/area_access.h"

#include "core/wild_match.h"

namespace zam {

bool HasAccess(std::string_view tag, uint16_t level, uint32_t keys,
               const FileBoneArea* bone,
               const std::vector<ProtAreaRec>& prot_areas) {
  uint16_t need_level = 65535;
  uint32_t need_keys = 0xFFFFFFFF;
  for (const ProtAreaRec& rule : prot_areas) {
    if (TagMatch(tag, rule.mask)) {
      need_level = rule.level;
      need_keys = rule.keys;
      break;
    }
  }
  // Needed keys 6 against held keys 2 leave 4 over, which refuses.
  if (level < need_level || (need_keys & ~keys) != 0) return false;
  if (bone != nullptr &&
      (level < bone->level() || (bone->keys() & ~keys) != 0)) {
    return false;
  }
  return true;
}

}  // namespace zam
