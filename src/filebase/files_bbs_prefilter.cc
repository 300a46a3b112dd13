#include "filebase/files_bbs_prefilter.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/wild_match.h"

namespace zam {

namespace {

// `line` is the complete start of a line (up to its LF, or all the rest of
// the file).
bool StartsEntry(std::string_view line,
                 std::initializer_list<std::string_view> names,
                 size_t line_size) {
  for (std::string_view name : names) {
    const size_t n = name.size();
    // The first character rules out nearly every line at once.
    if (n == 0 || line.size() < n ||
        ToUpperAscii(line[0]) != ToUpperAscii(name[0]) ||
        !EqualsNoCase(line.substr(0, n), name)) {
      continue;
    }
    if (line.size() == n || n + 1 >= line_size) return true;
    const char c = line[n];
    if (c == ' ' || c == '\t' || c == '\r') return true;
  }
  return false;
}

}  // namespace

PrefilterResult ListMayHoldEntry(File* file,
                                 std::initializer_list<std::string_view> names,
                                 size_t line_size, size_t block_size) {
  size_t need = 0;  // bytes of a line start that decide it
  for (std::string_view name : names) need = std::max(need, name.size() + 1);
  if (need == 1) return PrefilterResult::kNoEntry;
  // Filled by every read: not cleared first (a lookup is about as cheap as
  // clearing 64 KiB).
  const size_t block_bytes = std::max<size_t>(block_size, 1);
  std::unique_ptr<char[]> block(new char[block_bytes]);
  std::string data;      // the undecided start of a line, then a block
  bool at_start = true;  // data begins at a line start
  bool eof = false;
  while (!eof) {
    size_t got = 0;
    if (file->Read(block.get(), block_bytes, &got) != IoError::kOk) {
      return PrefilterResult::kReadError;
    }
    eof = got == 0;
    data.append(block.get(), got);
    size_t p = 0;
    if (!at_start) {
      const size_t lf = data.find('\n');
      if (lf == std::string::npos) {
        data.clear();
        continue;
      }
      p = lf + 1;
      at_start = true;
    }
    for (;;) {
      const size_t lf = data.find('\n', p);
      if (lf == std::string::npos && !eof && data.size() - p < need) {
        break;  // too little of this line yet: keep it for the next block
      }
      const size_t end = lf == std::string::npos ? data.size() : lf;
      if (StartsEntry(std::string_view(data).substr(p, end - p), names,
                      line_size)) {
        return PrefilterResult::kMaybe;
      }
      if (lf == std::string::npos) {
        at_start = false;
        p = data.size();
        break;
      }
      p = lf + 1;
    }
    data.erase(0, p);
  }
  return PrefilterResult::kNoEntry;
}

}  // namespace zam
