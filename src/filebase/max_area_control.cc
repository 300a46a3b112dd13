/*
 * Builds the text of a new file area and splices it into a control file held in memory. The splice
 * is one pass that copies lines to a result while a dotted path records which divisions are open.
 * The block goes in just before the wanted division closes, or after the last line when that never
 * happens.
 */
#include "filebase/max_area_control.h"

#include "core/log.h"
#include "core/wild_match.h"

namespace zam {

namespace {

constexpr size_t kMaxTag = 99;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first two blank-separated words of `line`.
void FirstWords(std::string_view line, std::string_view* first,
                std::string_view* second) {
  // Each call cuts its word off the local view, so the second call goes on after the first word; a
  // line with too few words gives empty views.
  auto next = [&line]() {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    size_t j = i;
    while (j < line.size() && !IsBlank(line[j])) ++j;
    std::string_view word = line.substr(i, j - i);
    line.remove_prefix(j);
    return word;
  };
  *first = next();
  *second = next();
}

std::string WithLineEnds(std::string_view block, bool crlf) {
  if (!crlf) return std::string(block);
  std::string out;
  for (char c : block) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string MakeFileAreaBlock(std::string_view tag,
                              std::string_view description,
                              std::string_view download,
                              std::string_view access) {
  std::string name(tag.substr(0, kMaxTag));
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  const std::string desc(description.empty() ? tag : description);
  return StringPrintf(
      "\nFileArea %s\n    ACS %s\n    Desc %s\n    Download %s\nEnd "
      "FileArea\n\n",
      name.c_str(), std::string(access).c_str(), desc.c_str(),
      std::string(download).c_str());
}

InsertAreaResult InsertFileAreaText(std::string_view text,
                                    std::string_view division,
                                    std::string_view block, std::string* out,
                                    int* line_number) {
  std::string result;
  std::string path;
  bool crlf = false;
  int number = 0;
  size_t pos = 0;
  if (line_number) *line_number = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    const bool terminated = end != std::string_view::npos;
    if (!terminated) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    const bool this_crlf = !line.empty() && line.back() == '\r';
    // Left on, the "\r" would become part of a division name that ends the line.
    if (this_crlf) line.remove_suffix(1);
    if (number == 0) crlf = this_crlf;
    ++number;
    std::string_view first, second;
    FirstWords(line.substr(0, kMaxControlLine), &first, &second);
    if (EqualsNoCase(first, "FileDivisionBegin")) {
      // The joining dot counts too: 60 + 1 + 38 = 99 fits, 60 + 1 + 39 = 100 does not.
      if (second.empty() ||
          path.size() + (path.empty() ? 0 : 1) + second.size() >
              kMaxDivisionPath) {
        if (line_number) *line_number = number;
        return InsertAreaResult::kBadBegin;
      }
      if (!path.empty()) path.push_back('.');
      path += second;
    } else if (EqualsNoCase(first, "FileDivisionEnd")) {
      // Compared before the path is shortened, while it still names the division being closed. An
      // empty `division` must not match, or a stray end with an empty path would take the block.
      if (!division.empty() && EqualsNoCase(path, division)) {
        result += WithLineEnds(block, crlf);
        // From this line on the text is copied as it stands and no longer checked for balance.
        result += text.substr(pos);
        *out = std::move(result);
        return InsertAreaResult::kDivisionFound;
      }
      if (path.empty()) {
        if (line_number) *line_number = number;
        return InsertAreaResult::kEndWithoutBegin;
      }
      const size_t dot = path.rfind('.');
      // "Util.Dos" goes back to "Util", and "Util" to the empty path.
      path.erase(dot == std::string::npos ? 0 : dot);
    }
    result += line;
    result += this_crlf ? "\r\n" : "\n";
    pos = terminated ? end + 1 : end;
  }
  if (!path.empty()) return InsertAreaResult::kBeginWithoutEnd;
  result += WithLineEnds(block, crlf);
  *out = std::move(result);
  return InsertAreaResult::kDone;
}

}  // namespace zam
