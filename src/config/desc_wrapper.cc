/*
 * Takes an AreaDescWrap line apart into indent and width, and hands any other keyword back as
 * kNotMine with the settings untouched.
 */
#include "config/desc_wrapper.h"

#include <optional>
#include <string>

#include "core/wild_match.h"

namespace zam {

StatementResult DescWrapper::ParseStatement(std::string_view line) {
  std::string_view pos = line;
  std::optional<std::string> keyword = NextToken(&pos);
  if (!keyword || !EqualsNoCase(*keyword, "AreaDescWrap")) {
    return StatementResult::kNotMine;
  }
  if (defined_) return StatementResult::kWrong;
  // Set before the numbers are checked, so a refused first line also blocks later ones.
  defined_ = true;
  indent_ = 0;
  width_ = 79;
  if (ReadDecimal(&pos, &indent_)) (void)ReadDecimal(&pos, &width_);
  if (width_ <= indent_ || indent_ < 0) {
    indent_ = 0;
    width_ = 79;
    return StatementResult::kWrong;
  }
  return StatementResult::kDone;
}

}  // namespace zam
