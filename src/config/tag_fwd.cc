/*
 * Turns the text after a TagFwd keyword into one rule, and adds it to the Config only once both
 * required tags have been read.
 */
#include "config/tag_fwd.h"

#include <optional>
#include <utility>

#include "config/config.h"
#include "config/config_text.h"
#include "core/log.h"

namespace zam {

bool ParseTagFwd(std::string_view args, Config* config) {
  std::string_view pos = args;
  std::optional<std::string> source = NextToken(&pos);
  std::optional<std::string> destination;
  // Runs only after a first token, so an empty destination stands for either tag missing and one
  // check covers both.
  if (source) destination = NextToken(&pos);
  if (!destination) {
    LogScreen("!Cfg Error: TagFwd %s\n", std::string(args).c_str());
    return false;
  }
  TagFwdRec rule{std::move(*source), std::move(*destination), {}};
  PrependTokens(&pos, &rule.file_masks);
  config->tag_fwds.push_back(std::move(rule));
  return true;
}

}  // namespace zam
