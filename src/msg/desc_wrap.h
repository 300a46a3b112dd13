// Word wrap of area descriptions in area lists, with the indent and width
// of the AreaDescWrap statement (config/desc_wrapper.h).
#ifndef ZAM_MSG_DESC_WRAP_H_
#define ZAM_MSG_DESC_WRAP_H_

#include <functional>
#include <string_view>

#include "config/desc_wrapper.h"

namespace zam {

// Called with each line; false stops the wrap.
using WrapLineFn = std::function<bool(std::string_view line)>;

// Breaks `text` into lines of at most wrapper.width() characters, every
// line but the first led by wrapper.indent() blanks. A line feed always
// ends a line; a longer piece is broken after its last word that fits, or
// cut hard when no blank helps; the blank or line feed at a break is
// dropped. An empty text gives no line. False when `on_line` stopped it.
[[nodiscard]] bool WrapDescription(const DescWrapper& wrapper,
                                   std::string_view text,
                                   const WrapLineFn& on_line);

}  // namespace zam

#endif  // ZAM_MSG_DESC_WRAP_H_
