#include "msg/desc_wrap.h"

#include <algorithm>
#include <string>

namespace zam {

namespace {

// Where a piece longer than `room` is cut: after the last word that ends
// before position `room`, or at `room` when only one word (or only blanks)
// lie before it.
size_t CutPosition(std::string_view text, size_t room) {
  size_t blank = room;
  while (blank > 0 && text[blank] != ' ') --blank;
  if (text[blank] != ' ') return room;
  size_t end = blank;
  while (end > 0 && text[end - 1] == ' ') --end;
  return end == 0 ? room : end;
}

}  // namespace

bool WrapDescription(const DescWrapper& wrapper, std::string_view text,
                     const WrapLineFn& on_line) {
  const size_t width = static_cast<size_t>(std::max(wrapper.width(), 1));
  const size_t indent =
      std::min(static_cast<size_t>(std::max(wrapper.indent(), 0)), width - 1);
  std::string line;
  bool first = true;
  while (!text.empty()) {
    const size_t lead = first ? 0 : indent;
    const size_t room = width - lead;
    const size_t span = std::min(text.find('\n'), text.size());
    const size_t cut = span <= room ? span : CutPosition(text, room);
    line.assign(lead, ' ');
    line.append(text.substr(0, cut));
    if (!on_line(line)) return false;
    text.remove_prefix(cut);
    if (!text.empty() && (text[0] == ' ' || text[0] == '\n')) {
      text.remove_prefix(1);
    }
    first = false;
  }
  return true;
}

}  // namespace zam
