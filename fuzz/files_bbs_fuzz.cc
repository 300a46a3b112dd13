// files.bbs maintenance on any list: finding and removing an entry keeps
// every other line byte for byte and in order, iteration ends, and an
// appended entry can be found again.
//
// Input: byte 0 picks the MultiLineDesc setting and the date style, the
// next line is the name looked for, the line after it the replaced name,
// the rest is the list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/wild_match.h"
#include "filebase/files_bbs.h"
#include "platform/host.h"
#include "platform/testing/fake_host.h"

namespace {

constexpr char kDir[] = "C:\\AREA\\";
constexpr char kList[] = "C:\\AREA\\Files.Bbs";

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string_view TakeLine(std::string_view* text) {
  const size_t lf = text->find('\n');
  const std::string_view line = text->substr(0, lf);
  text->remove_prefix(lf == std::string_view::npos ? text->size() : lf + 1);
  return line;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    const size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return lines;
}

std::string_view WithoutEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// True when `after` is `before` with whole lines left out. With
// `texts_only` the line ends are not compared (an append ends a last line
// that had none).
bool IsLineSubsequence(std::string_view before, std::string_view after,
                       bool texts_only = false) {
  const std::vector<std::string_view> a = Lines(before);
  const std::vector<std::string_view> b = Lines(after);
  auto same = [&](std::string_view x, std::string_view y) {
    return texts_only ? WithoutEnd(x) == WithoutEnd(y) : x == y;
  };
  size_t i = 0;
  for (std::string_view line : b) {
    while (i < a.size() && !same(a[i], line)) ++i;
    if (i == a.size()) return false;
    ++i;
  }
  return true;
}

// Without continuation lines an entry of `name` is a line whose first word
// (up to a blank or tab, in the parsed part of the line) is the name.
bool HasEntryLine(std::string_view list, std::string_view name,
                  size_t line_size) {
  if (name.empty() || name == "-") return false;
  for (std::string_view line : Lines(list)) {
    // The line end is LF or CR LF; a CR without LF is text.
    if (!line.empty() && line.back() == '\n') line = WithoutEnd(line);
    line = line.substr(0, line_size - 1);
    const std::string_view word = line.substr(0, line.find_first_of(" \t"));
    if (zam::EqualsNoCase(word, name)) return true;
  }
  return false;
}

bool PlainName(std::string_view name) {
  if (name.empty() || name == "-") return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '"') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t setup = data[0];
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string name(TakeLine(&input));
  if (!name.empty() && name.back() == '\r') name.pop_back();
  const std::string replaced(TakeLine(&input));
  const std::string list_text(input);

  zam::FilesBbsOptions options;
  static constexpr int kIndents[] = {-1, 0, 1, 31};
  static constexpr char kMarkers[] = {' ', '+', '|', ' '};
  options.continuation.indent = kIndents[setup & 3];
  options.continuation.marker = kMarkers[(setup >> 2) & 3];
  options.date_style = zam::DateStyleFromCode(((setup >> 4) & 7) - 1);
  options.desc_size = (setup & 0x80) ? 1024 : 5;
  options.name_size = 13;

  zam::FakeHost host;
  zam::ScopedHost scoped(&host);
  host.WriteFile(kList, list_text);
  zam::FilesBbs list(kDir, options);

  // Looking only never changes the list.
  zam::FilesBbsEntry entry;
  zam::FindEntryResult r = list.FindEntry(name, false, "", &entry);
  Check(r.status == zam::FilesBbsStatus::kOk);
  Check(host.ReadFile(kList) == list_text);
  Check(entry.description.size() < options.desc_size);
  if (!options.continuation.enabled()) {
    Check(r.name_found == HasEntryLine(list_text, name, options.line_size));
  }

  // Removing keeps the other lines, each whole and in order.
  r = list.FindEntry(name, true, replaced, &entry);
  Check(r.status == zam::FilesBbsStatus::kOk);
  const std::string after = host.ReadFile(kList).value();
  if (!r.name_found && !r.replaced_found) Check(after == list_text);
  if (r.name_found || r.replaced_found) Check(after.size() < list_text.size());
  Check(IsLineSubsequence(list_text, after));
  Check(!host.Exists("C:\\AREA\\Files.$$$"));

  // Iteration reaches the end within one step per line.
  size_t steps = 0;
  zam::NextEntryResult next;
  while ((next = list.NextEntry(&entry)) == zam::NextEntryResult::kEntry) {
    Check(++steps <= Lines(after).size());
    Check(entry.name.size() < options.name_size);
  }
  Check(next == zam::NextEntryResult::kEnd);

  // An appended entry is found again and removed again.
  if (PlainName(name)) {
    Check(list.AppendEntry(name, replaced, zam::kEntryFlagB, "") ==
          zam::AppendResult::kOk);
    r = list.FindEntry(name, true, "");
    Check(r.status == zam::FilesBbsStatus::kOk && r.name_found);
    Check(IsLineSubsequence(after, host.ReadFile(kList).value(), true));
  }
  return 0;
}
