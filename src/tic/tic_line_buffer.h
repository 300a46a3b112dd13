// A bounded buffer of verbatim TIC lines ("Desc", "Ldesc", "Path", "Seenby"
// and unknown keywords), each kept with an LF after it, so that forwarding
// writes them out again exactly as they came.
#ifndef ZAM_TIC_TIC_LINE_BUFFER_H_
#define ZAM_TIC_TIC_LINE_BUFFER_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace zam {

// Capacities of the TicFile buffers. A buffer of capacity C holds at most
// C - 1 characters (the last byte was the terminator of the fixed buffer
// this layout comes from, and the limits are part of what other systems
// receive).
inline constexpr size_t kTicLinesCapacity = 2048;
inline constexpr size_t kTicSeenbyCapacity = 8096;

class TicLineBuffer {
 public:
  explicit TicLineBuffer(size_t capacity);

  // Adds `line` (no line end) followed by LF, under these rules:
  //  - when the content is C - 2 characters or longer, nothing is added;
  //  - otherwise at most C - 2 - length characters of the line are copied,
  //    then an LF, so even a cut line ends with LF.
  // Returns the new length.
  size_t Append(std::string_view line);
  // Replaces the content by `text` (used for the default "Desc" line), cut
  // to C - 1 characters.
  void Assign(std::string_view text);
  void Clear() { text_.clear(); }

  // The content: lines, each followed by LF.
  std::string_view text() const { return text_; }
  size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  size_t capacity() const { return capacity_; }

 private:
  size_t capacity_;
  std::string text_;
};

// AppendTicLine: `buffer`.Append(line); returns the new length.
inline size_t AppendTicLine(TicLineBuffer& buffer, std::string_view line) {
  return buffer.Append(line);
}

// Calls `fn` with each line of `text` (LF-separated, without the LF). A
// last line without LF is passed too; an empty text gives no call.
template <typename Fn>
void ForEachTicLine(std::string_view text, Fn fn) {
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
      fn(text);
      return;
    }
    fn(text.substr(0, lf));
    text.remove_prefix(lf + 1);
  }
}

}  // namespace zam

#endif  // ZAM_TIC_TIC_LINE_BUFFER_H_
