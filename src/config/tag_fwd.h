// TagFwd statements: files received in one area are also placed into
// another when their names match.
//
//   TagFwd <source tag> <destination tag> [<file mask> ...]
#ifndef ZAM_CONFIG_TAG_FWD_H_
#define ZAM_CONFIG_TAG_FWD_H_

#include <string>
#include <string_view>
#include <vector>

namespace zam {

struct Config;

struct TagFwdRec {
  std::string source_tag;
  std::string destination_tag;
  // File-name masks, in the reverse order of the statement.
  std::vector<std::string> file_masks;
};

// Parses the argument text of a TagFwd statement (after the keyword) and
// appends the rule to config->tag_fwds. Without both tags:
// "!Cfg Error: TagFwd %s" and false.
bool ParseTagFwd(std::string_view args, Config* config);

}  // namespace zam

#endif  // ZAM_CONFIG_TAG_FWD_H_
