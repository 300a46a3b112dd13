#include "filebase/max_area_config.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/wild_match.h"

namespace zam {

namespace {

constexpr size_t kMaxPath = 259;
constexpr size_t kMaxText = 99;

}  // namespace

StatementResult MaxAreaConfig::ParseStatement(std::string_view line) {
  std::string_view pos = line;
  std::optional<std::string> keyword = NextToken(&pos);
  if (!keyword) return StatementResult::kNotMine;
  if (EqualsNoCase(*keyword, "MaxAreaAdd")) return ParseAdd(pos);
  if (EqualsNoCase(*keyword, "MaxAreaCompile")) return ParseCompile(pos);
  return StatementResult::kNotMine;
}

StatementResult MaxAreaConfig::ParseAdd(std::string_view args) {
  if (defined_) return StatementResult::kWrong;
  std::optional<std::string> control_file = NextToken(&args);
  std::optional<std::string> level_word = NextToken(&args);
  std::optional<std::string> access = NextToken(&args);
  if (!control_file || !level_word || !access) return StatementResult::kWrong;
  if ((*level_word)[0] < '0' || (*level_word)[0] > '9') {
    return StatementResult::kWrong;
  }
  uint32_t keys = 0;
  size_t slash = level_word->find('/');
  if (slash != std::string::npos) {
    for (char c : level_word->substr(slash + 1)) {
      uint32_t bit = KeyBit(c);
      if (bit == 0) return StatementResult::kWrong;
      keys |= bit;
    }
  }
  uint32_t level = 0;
  for (char c : *level_word) {
    if (c < '0' || c > '9') break;
    level = std::min<uint32_t>(level * 10 + (c - '0'), 0xFFFF);
  }
  defined_ = true;
  control_file_ = CutText(std::move(*control_file), kMaxPath);
  level_ = static_cast<uint16_t>(level);
  keys_ = keys;
  access_ = CutText(std::move(*access), kMaxText);
  if (std::optional<std::string> division = NextToken(&args)) {
    division_ = CutText(std::move(*division), kMaxText);
  }
  return StatementResult::kDone;
}

StatementResult MaxAreaConfig::ParseCompile(std::string_view args) {
  if (compile_given_) return StatementResult::kWrong;
  compile_given_ = true;
  compile_command_ = RestOfLineStatic(&args).value_or("");
  return StatementResult::kDone;
}

}  // namespace zam
