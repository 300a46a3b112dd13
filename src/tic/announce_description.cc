#include "tic/announce_description.h"

#include <algorithm>
#include <string_view>

namespace zam {

namespace {

constexpr size_t kWidth = 75;
constexpr size_t kIndent = 4;
// A word break closer to the line start than this leaves too short a
// line; the piece is cut hard at kWidth instead.
constexpr size_t kShortestBreak = kWidth / 2;

// The text of a stored line behind its keyword and one blank.
std::string_view LineText(std::string_view line) {
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return {};
  return line.substr(blank + 1);
}

// Length of the next output piece of `text` (longer than kWidth).
size_t PieceLength(std::string_view text) {
  size_t pos = kWidth;
  while (pos > kShortestBreak && text[pos] != ' ') --pos;
  while (pos > kShortestBreak && text[pos] == ' ') --pos;
  return pos > kShortestBreak ? pos + 1 : kWidth;
}

}  // namespace

std::string FormatAnnounceDescription(const TicFile& tic) {
  const TicLineBuffer& source = tic.ldesc_lines.size() > tic.desc_lines.size()
                                    ? tic.ldesc_lines
                                    : tic.desc_lines;
  std::string out;
  size_t room = kDescriptionWorkSize;
  ForEachTicLine(source.text(), [&](std::string_view line) {
    std::string_view text = LineText(line);
    if (text.empty()) {
      if (room > 0) {
        out.push_back('\r');
        --room;
      }
      return;
    }
    while (!text.empty()) {
      if (std::min(text.size(), kWidth) + kIndent + 1 > room) return;
      const size_t piece =
          text.size() <= kWidth ? text.size() : PieceLength(text);
      out.append(kIndent, ' ');
      out.append(text.substr(0, piece));
      out.push_back('\r');
      room -= piece + kIndent + 1;
      text.remove_prefix(piece);
      const size_t next = text.find_first_not_of(' ');
      text.remove_prefix(next == std::string_view::npos ? text.size() : next);
    }
  });
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return out;
}

}  // namespace zam
