// The word-wrap settings for area descriptions in area lists, from the
// AreaDescWrap statement:
//
//   AreaDescWrap [<indent> [<width>]]
//
// Without the statement lines are only broken at line feeds or after 1023
// characters; with it the default is indent 0, width 79.
#ifndef ZAM_CONFIG_DESC_WRAPPER_H_
#define ZAM_CONFIG_DESC_WRAPPER_H_

#include <cstdint>
#include <string_view>

#include "config/config_text.h"

namespace zam {

class DescWrapper {
 public:
  // Takes an AreaDescWrap line. kWrong for a second statement, and for a
  // negative indent or a width not greater than the indent (the defaults
  // 0 and 79 are then kept).
  StatementResult ParseStatement(std::string_view line);

  bool defined() const { return defined_; }
  // Blanks before every line but the first.
  int32_t indent() const { return indent_; }
  // The longest line, indent included.
  int32_t width() const { return width_; }

 private:
  bool defined_ = false;
  int32_t indent_ = 0;
  int32_t width_ = 1023;
};

}  // namespace zam

#endif  // ZAM_CONFIG_DESC_WRAPPER_H_
