#include "outbound/outbound_scan.h"

#include <memory>
#include <utility>

#include "core/file_names.h"
#include "core/path.h"
#include "core/text_stream.h"
#include "outbound/busy_flag.h"
#include "outbound/passthru_set.h"
#include "platform/host.h"

namespace zam {

namespace {

// The longest flow-file line taken. A longer one names no file this
// program could have attached; it is skipped, and a cleaning then cannot
// know what it lists.
constexpr size_t kMaxFlowLine = 4096;

uint32_t FlavourBits(char letter) {
  switch (letter) {
    case 'H':
      return 1;
    case 'C':
      return 2;
    case 'D':
      return 3;
    default:
      return 0;
  }
}

// The entries of `dir`; *failed is set when it exists and cannot be
// listed.
std::vector<DirEntry> List(const std::string& dir, bool* failed) {
  std::vector<DirEntry> entries;
  const IoError error =
      CurrentHost().ListDirectory(dir.empty() ? "." : dir, &entries);
  if (error != IoError::kOk && error != IoError::kNotFound) *failed = true;
  return entries;
}

// Blanks, tabs and a CR at the end of a line belong to no path (the mailer
// drops them too).
std::string_view TrimEnd(std::string_view line) {
  while (!line.empty() &&
         (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

}  // namespace

const char* FlavourName(uint32_t item_flags) {
  static const char* const kNames[] = {"Normal", "Hold", "Crash", "Direct"};
  return kNames[item_flags & kItemFlavourMask];
}

OutboundScanner::OutboundScanner(const Outbound& outbound,
                                 PassthruSet* passthru)
    : outbound_(outbound), passthru_(passthru) {
  PlanZoneDirectories();
}

void OutboundScanner::PlanZoneDirectories() {
  const int16_t main_zone = outbound_.settings().main_zone;
  auto add = [this](std::string path, int16_t zone) {
    for (const ZoneDir& z : zone_dirs_) {
      if (SamePath(z.path, path)) return;
    }
    zone_dirs_.push_back({std::move(path), zone});
  };
  for (const ZoneOutbound& o : outbound_.settings().outbounds) {
    const std::string base = StripBackslash(o.directory);
    if (o.zone != 0) {
      if (o.zone == main_zone) {
        add(base, o.zone);
      } else if (std::optional<std::string> ext = MakeZoneExtension(o.zone)) {
        add(base + *ext, o.zone);
      }
      continue;
    }
    add(base, main_zone);
    // The other zones' directories beside the main outbound.
    const std::string parent(DirectoryPart(base));
    const std::string_view base_name = FileNamePart(base);
    for (const DirEntry& e : List(parent, &incomplete_)) {
      if (!e.info.is_directory) continue;
      std::optional<uint16_t> zone = ParseZoneDirectoryName(e.name, base_name);
      if (!zone || static_cast<int16_t>(*zone) == main_zone) continue;
      add(parent + e.name, static_cast<int16_t>(*zone));
    }
  }
}

void OutboundScanner::ListZoneDirectory(const ZoneDir& z) {
  std::vector<std::pair<std::string, NetNode>> point_dirs;
  for (const DirEntry& e : List(z.path, &incomplete_)) {
    if (e.info.is_directory) {
      if (std::optional<NetNode> nn = ParsePointDirectoryName(e.name)) {
        point_dirs.emplace_back(JoinPath(z.path, e.name), *nn);
      }
      continue;
    }
    std::optional<OutboundFileName> parsed = ParseOutboundFileName(e.name);
    if (!parsed) continue;
    queue_.push_back({JoinPath(z.path, e.name),
                      FidoAddress{z.zone, static_cast<int16_t>(parsed->net()),
                                  static_cast<int16_t>(parsed->node()), 0}});
  }
  for (const auto& [dir, nn] : point_dirs) {
    for (const DirEntry& e : List(dir, &incomplete_)) {
      if (e.info.is_directory) continue;
      std::optional<OutboundFileName> parsed = ParseOutboundFileName(e.name);
      if (!parsed || parsed->net() != 0) continue;
      queue_.push_back({JoinPath(dir, e.name),
                        FidoAddress{z.zone, static_cast<int16_t>(nn.net),
                                    static_cast<int16_t>(nn.node),
                                    static_cast<int16_t>(parsed->node())}});
    }
  }
}

std::optional<OutboundItem> OutboundScanner::Next() {
  while (true) {
    while (!queue_.empty()) {
      Candidate c = std::move(queue_.front());
      queue_.pop_front();
      if (std::optional<OutboundItem> item = Analyse(c)) return item;
    }
    if (next_zone_ >= zone_dirs_.size()) return std::nullopt;
    ListZoneDirectory(zone_dirs_[next_zone_++]);
  }
}

std::optional<OutboundItem> OutboundScanner::Analyse(const Candidate& c) {
  const std::string_view name = FileNamePart(c.path);
  const size_t dot = name.rfind('.');
  std::optional<OutboundExtension> ext =
      ParseOutboundExtension(name.substr(dot + 1));
  if (!ext) return std::nullopt;

  OutboundItem item;
  item.destination = c.destination;
  item.path = c.path;
  item.flags = FlavourBits(ext->flavour);
  const bool flow = ext->kind == OutboundFileKind::kFlowFile;
  if (flow) item.flags |= kItemFlowFile;
  if (ext->leave) item.flags |= kItemLeave;

  BusyFlag flag;
  if (outbound_.busy_flags()) {
    flag = BusyFlag(outbound_, c.destination);
    if (!flag.owned()) {
      item.flags |= kItemBusy;
      item.size = 0;
      // The mailer may be sending from this flow file right now: what it
      // lists stays protected from cleaning, though it is not shown.
      if (flow && passthru_ != nullptr) ReadFlowFile(c.path, false, &item);
      item.files.clear();
      item.size = 0;
      return item;
    }
  }
  if (flow) {
    ReadFlowFile(c.path, true, &item);
  } else {
    FileInfo info;
    item.size = CurrentHost().Stat(c.path, &info) == IoError::kOk
                    ? static_cast<int64_t>(info.size)
                    : -1;
  }
  return item;
}

void OutboundScanner::ReadFlowFile(const std::string& path, bool show,
                                   OutboundItem* item) {
  OpenOptions options;
  options.access = Access::kRead;
  IoError error = IoError::kOk;
  std::unique_ptr<File> file = CurrentHost().Open(path, options, &error);
  if (!file) {
    item->size = -1;
    // A flow file the mailer removed meanwhile lists nothing any more.
    if (error != IoError::kNotFound && passthru_ != nullptr) {
      item->unread_for_cleaning = true;
    }
    return;
  }
  LineReader reader(std::move(file));
  std::string line;
  int64_t total = 0;
  while (reader.ReadLine(&line, kMaxFlowLine + 1)) {
    if (line.size() > kMaxFlowLine) {
      if (passthru_ != nullptr) item->unread_for_cleaning = true;
      continue;
    }
    std::string_view text = TrimEnd(line);
    if (text.empty() || text.front() == ';') continue;
    ListedFile listed;
    // Other programs write the older prefixes too: "!" skips a line like
    // "~", "-" deletes the file like "^", "@" sends it as it is. Taking
    // them for part of the path would leave their files unprotected from
    // the cleaning.
    switch (text.front()) {
      case '~':
      case '!':
        continue;
      case '#':
        listed.mode = ListedMode::kTrunc;
        text.remove_prefix(1);
        break;
      case '^':
      case '-':
        listed.mode = ListedMode::kKill;
        text.remove_prefix(1);
        break;
      case '@':
        text.remove_prefix(1);
        break;
      default:
        break;
    }
    if (text.empty()) continue;
    listed.path.assign(text);
    if (passthru_ != nullptr && passthru_->MarkPending(listed.path) &&
        listed.mode == ListedMode::kPlain) {
      listed.mode = ListedMode::kPassthru;
    }
    if (!show) continue;
    FileInfo info;
    if (CurrentHost().Stat(listed.path, &info) == IoError::kOk &&
        !info.is_directory) {
      listed.size = static_cast<int64_t>(info.size);
      total += listed.size;
    }
    item->files.push_back(std::move(listed));
  }
  if (reader.error() != IoError::kOk) {
    item->unread_for_cleaning = passthru_ != nullptr;
    item->size = -1;
    return;
  }
  if (show) item->size = total;
}

}  // namespace zam
