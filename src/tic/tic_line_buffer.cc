#include "tic/tic_line_buffer.h"

#include <algorithm>

namespace zam {

TicLineBuffer::TicLineBuffer(size_t capacity) : capacity_(capacity) {
  text_.reserve(capacity_);
}

size_t TicLineBuffer::Append(std::string_view line) {
  // Room for the LF the line gets; a capacity below 2 holds nothing.
  if (capacity_ < 2 || text_.size() >= capacity_ - 2) return text_.size();
  const size_t room = capacity_ - 2 - text_.size();
  text_.append(line.substr(0, std::min(room, line.size())));
  text_.push_back('\n');
  return text_.size();
}

void TicLineBuffer::Assign(std::string_view text) {
  text_.assign(text.substr(0, capacity_ == 0 ? 0 : capacity_ - 1));
}

}  // namespace zam
