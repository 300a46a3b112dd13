#include "areamgr/filebone_list.h"

#include <optional>
#include <utility>

#include "core/wild_match.h"

namespace zam {

StatementResult FileBoneList::ParseStatement(std::string_view line) {
  std::string_view pos = line;
  std::optional<std::string> keyword = NextToken(&pos);
  if (!keyword || !EqualsNoCase(*keyword, "FileBone")) {
    return StatementResult::kNotMine;
  }
  std::optional<std::string> list_file = NextToken(&pos);
  std::optional<std::string> from_name = NextToken(&pos);
  std::optional<std::string> to_name = NextToken(&pos);
  std::optional<std::string> address = NextToken(&pos);
  std::optional<std::string> level = NextToken(&pos);
  if (!list_file || !from_name || !to_name || !address || !level) {
    return StatementResult::kWrong;
  }
  FileBoneSource source;
  if (ParseAddress(*address, &source.address) < 0) {
    return StatementResult::kWrong;
  }
  if ((*level)[0] < '0' || (*level)[0] > '9') return StatementResult::kWrong;
  ParseLevelKeys(*level, &source.level, &source.keys);
  source.list_file = CutText(std::move(*list_file), 259);
  source.from_name = CutText(std::move(*from_name), 35);
  source.to_name = CutText(std::move(*to_name), 35);
  if (std::optional<std::string> prefix = NextToken(&pos)) {
    source.prefix = CutText(std::move(*prefix), 19);
  }
  source.number = static_cast<int>(sources_.size());
  sources_.push_back(std::move(source));
  return StatementResult::kDone;
}

const FileBoneArea* FileBoneList::FindBoneArea(std::string_view, bool) {
  return nullptr;
}

}  // namespace zam
