// The area configuration rewrite on any configuration: when it reads, the
// rewritten file keeps every line except the FileArea lines of known
// areas byte for byte and in order, and reads back into the same areas
// (tags, paths, directions, AKAs, passthru days and link lists), also
// after links were taken out and a new area added.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "areamgr/area_config_rewrite.h"
#include "config/config.h"
#include "config/config_text.h"
#include "config/read_configuration.h"
#include "core/log.h"
#include "core/wild_match.h"
#include "platform/host.h"
#include "platform/testing/fake_host.cc"  // NOLINT(build/include)
#include "platform/testing/fake_host.h"

namespace {

constexpr const char* kPath = "C:\\ZAM\\ZAM.CFG";

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

bool IsFileAreaLine(std::string_view line) {
  std::string_view pos = line;
  zam::SkipBlanks(&pos);
  return pos.size() >= 8 && zam::EqualsNoCase(pos.substr(0, 8), "FileArea") &&
         (pos.size() == 8 || zam::IsBlank(pos[8]) || pos[8] == '\r' ||
          pos[8] == '\n');
}

// Where the configuration reader stops: at a Ctrl-Z in the part of a line
// it keeps (a longer line is cut to its buffer, the rest dropped).
size_t ReaderEnd(std::string_view text) {
  size_t start = 0;
  for (std::string_view line : Lines(text)) {
    const size_t eof = line.substr(0, zam::kConfigLineSize - 1).find('\x1A');
    if (eof != std::string_view::npos) return start + eof;
    start += line.size();
  }
  return std::string_view::npos;
}

// The lines that are not FileArea lines, up to where the reader stops, then
// the rest.
std::vector<std::string_view> OtherLines(std::string_view text) {
  const size_t eof = ReaderEnd(text);
  std::vector<std::string_view> out;
  for (std::string_view line : Lines(text.substr(0, eof))) {
    if (!IsFileAreaLine(line)) out.push_back(line);
  }
  if (eof != std::string_view::npos) out.push_back(text.substr(eof));
  return out;
}

struct AreaShape {
  std::string tag, path;
  uint8_t flags;
  uint16_t days;
  std::optional<zam::FidoAddress> aka;
  std::vector<std::pair<zam::FidoAddress, uint8_t>> links;
  bool operator==(const AreaShape&) const = default;
};

std::vector<AreaShape> Shapes(const zam::Config& config) {
  std::vector<AreaShape> out;
  for (size_t i = 0; i < config.file_areas.size(); ++i) {
    const zam::FileAreaRec& a = config.file_areas[i];
    AreaShape s{a.tag, a.path, a.flags, a.days, a.aka, {}};
    if (!(a.flags & zam::kAreaPassthru)) s.days = 0;
    for (const zam::AreaLinkEntry& e : a.links) {
      s.links.emplace_back(config.file_links[e].address, e.flags);
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  zam::FakeHost host;
  zam::ScopedHost scoped(&host);
  host.MakeDirs("C:\\ZAM");
  host.SetCurrentDirectory("C:\\ZAM");
  host.WriteFile(kPath, input);
  zam::Config config;
  // Without TicHold a configuration with areas does not read.
  if (zam::ReadConfiguration(kPath, &config).stopped() ||
      config.separate_file_area_file || !config.tic_hold) {
    zam::Log().Close();
    return 0;
  }
  // Take the first link out of every other area, add a new area.
  for (size_t i = 0; i < config.file_areas.size(); i += 2) {
    auto& links = config.file_areas[i].links;
    if (!links.empty()) links.erase(links.begin());
  }
  zam::FileAreaRec added;
  added.tag = "NEW.AREA";
  added.path = "C:\\NEW AREA\\";
  added.flags = zam::kDirectionBoth;
  added.quote_flags = zam::kAreaNew | zam::kAreaPathHasBlanks;
  if (config.file_links.size() > 0) {
    added.links.push_back(zam::AreaLinkEntry{config.file_links[0].index, 0});
  }
  (void)config.file_areas.Add(added);

  // A directory the configuration made (TicHold, NewAreasPath) may stand
  // where the temporary file goes, and an area's line may be too long for
  // the reader. Otherwise the rewrite cannot fail: nothing changed the
  // file since it was read, so every line the reader took is found again.
  const bool temp_taken = host.Exists("C:\\ZAM\\ZAM.$$$");
  const bool ok = zam::RewriteAreaConfig(&config);
  const std::string output = host.ReadFile(kPath).value_or("");
  if (!ok) {
    Check(temp_taken ||
          host.stdout_text().find("would be longer than") != std::string::npos);
    Check(output == input);
    zam::Log().Close();
    return 0;
  }
  std::vector<std::string_view> before = OtherLines(input);
  std::vector<std::string_view> after = OtherLines(output);
  Check(after.size() == before.size());
  // A last line without a line end (before a Ctrl-Z, if any) may get one
  // when a line is written after it: a line end the reader does not take
  // as part of the line (after a lone CR, only CR LF).
  const bool has_tail = ReaderEnd(input) != std::string_view::npos;
  const size_t last = before.size() - (has_tail ? 2 : 1);
  if (before.size() > (has_tail ? 1u : 0u) && !before[last].ends_with('\n') &&
      after[last] != before[last]) {
    Check(after[last].starts_with(before[last]));
    const std::string_view end = after[last].substr(before[last].size());
    Check(end == "\r\n" || (end == "\n" && !before[last].ends_with('\r')));
    after[last] = before[last];
  }
  Check(after == before);

  // Read back on a fresh host: the first read may have made directories
  // that change what the configuration reader says the second time.
  zam::Log().Close();
  const std::vector<AreaShape> written = Shapes(config);
  zam::FakeHost fresh;
  zam::ScopedHost scoped_fresh(&fresh);
  fresh.MakeDirs("C:\\ZAM");
  fresh.SetCurrentDirectory("C:\\ZAM");
  fresh.WriteFile(kPath, output);
  zam::Config again;
  Check(!zam::ReadConfiguration(kPath, &again).stopped());
  Check(Shapes(again) == written);
  zam::Log().Close();
  return 0;
}
