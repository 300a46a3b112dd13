// The FileBone lists: files published by file-distribution backbones that
// name the areas one can request from an uplink. The configuration names
// each list with its uplink:
//
//   FileBone <listfile> <fromname> <toname> <address> <level>[/<keys>]
//            [<prefix>]
//
// This file holds the statements; the index of the lists' areas is built
// on the first lookup.
#ifndef ZAM_AREAMGR_FILEBONE_LIST_H_
#define ZAM_AREAMGR_FILEBONE_LIST_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_text.h"
#include "core/fido_address.h"

namespace zam {

// One FileBone statement.
struct FileBoneSource {
  std::string list_file;  // at most 259 characters
  std::string from_name;  // at most 35: sender of requests to the uplink
  std::string to_name;    // at most 35: the uplink's area manager
  FidoAddress address;    // the uplink serving the list's areas
  uint16_t level = 0;     // access a link needs for forwarded requests
  uint32_t keys = 0;
  std::string prefix;  // at most 19, before each forwarded tag; may be ""
  int number = 0;      // 0, 1, 2... in statement order
};

// One area of the index (defined with the index).
struct FileBoneArea;

class FileBoneList {
 public:
  // Takes a FileBone line: kNotMine for any other keyword, kWrong when a
  // required token is missing or the address or level does not parse
  // (nothing is added).
  StatementResult ParseStatement(std::string_view line);

  const std::vector<FileBoneSource>& sources() const { return sources_; }

  // The first backbone area with `tag` (without regard to case), or null;
  // with `mark_local` every area of that tag is marked as existing here.
  // Until the index of the lists is built this finds nothing.
  const FileBoneArea* FindBoneArea(std::string_view tag, bool mark_local);

 private:
  std::vector<FileBoneSource> sources_;
};

}  // namespace zam

#endif  // ZAM_AREAMGR_FILEBONE_LIST_H_
