#include "config/file_area.h"

#include <algorithm>
#include <utility>

#include "areamgr/filebone_list.h"
#include "config/config.h"
#include "config/config_text.h"
#include "core/log.h"
#include "core/wild_match.h"

namespace zam {

namespace {

int32_t ColumnWidth(std::string_view text) {
  int32_t width = static_cast<int32_t>(text.size());
  if (text.find(' ') != std::string_view::npos) width += 2;
  return width;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FileAreaTable::Key(std::string_view tag) {
  std::string key(tag);
  for (char& c : key) c = ToUpperAscii(c);
  return key;
}

FileAreaRec* FileAreaTable::Add(FileAreaRec area) {
  areas_.push_back(std::make_unique<FileAreaRec>(std::move(area)));
  FileAreaRec* stored = areas_.back().get();
  // emplace keeps an existing entry: lookups give the first of equal tags.
  first_by_tag_.emplace(Key(stored->tag), stored);
  tag_width_ = std::max(tag_width_, ColumnWidth(stored->tag));
  path_width_ = std::max(path_width_, ColumnWidth(stored->path));
  return stored;
}

FileAreaRec* FileAreaTable::InsertSorted(FileAreaRec area) {
  auto pos = std::find_if(areas_.begin(), areas_.end(), [&](const auto& a) {
    return CompareNoCase(a->tag, area.tag) > 0;
  });
  pos = areas_.insert(pos, std::make_unique<FileAreaRec>(std::move(area)));
  FileAreaRec* stored = pos->get();
  auto [it, inserted] = first_by_tag_.emplace(Key(stored->tag), stored);
  // An equal tag before it stays the one lookups give.
  (void)it;
  (void)inserted;
  tag_width_ = std::max(tag_width_, ColumnWidth(stored->tag));
  path_width_ = std::max(path_width_, ColumnWidth(stored->path));
  return stored;
}

void FileAreaTable::Remove(const FileAreaRec* area) {
  auto pos = std::find_if(areas_.begin(), areas_.end(),
                          [&](const auto& a) { return a.get() == area; });
  if (pos == areas_.end()) return;
  const std::string key = Key(area->tag);
  auto it = first_by_tag_.find(key);
  if (it != first_by_tag_.end() && it->second == area) {
    first_by_tag_.erase(it);
    for (const auto& a : areas_) {
      if (a.get() != area && Key(a->tag) == key) {
        first_by_tag_.emplace(key, a.get());
        break;
      }
    }
  }
  areas_.erase(pos);
}

const FileAreaRec* FileAreaTable::FindArea(std::string_view tag) const {
  auto it = first_by_tag_.find(Key(tag));
  return it == first_by_tag_.end() ? nullptr : it->second;
}

FileAreaRec* FileAreaTable::FindArea(std::string_view tag) {
  auto it = first_by_tag_.find(Key(tag));
  return it == first_by_tag_.end() ? nullptr : it->second;
}

bool ParseFileArea(std::string_view args, Config* config) {
  const std::string args_text(args);
  auto refuse = [&args_text] {
    LogScreen("!Cfg Error: \"FileArea %s\"\n", args_text.c_str());
    return false;
  };
  std::string_view pos = args;
  FileAreaRec area;

  bool tag_blanks = false;
  std::optional<std::string> tag = NextToken(&pos, 0, &tag_blanks);
  if (!tag) return refuse();
  area.tag = std::move(*tag);
  bool path_blanks = false;
  std::optional<std::string> path =
      NextToken(&pos, kTokenAddBackslash, &path_blanks);
  if (!path) return refuse();
  area.path = std::move(*path);

  std::string_view word = NextWord(&pos);
  if (word.empty()) return refuse();
  switch (ToUpperAscii(word[0])) {
    case 'I':
      area.flags |= kDirectionIn;
      break;
    case 'O':
      area.flags |= kDirectionOut;
      break;
    case '*':
      area.flags |= kDirectionBoth;
      break;
    default:
      return refuse();
  }

  if (!pos.empty() && pos[0] == '#') {
    std::string_view aka_text = NextWord(&pos).substr(1);
    if (const FidoAddress* aka = config->akas.FindAka(aka_text)) {
      area.aka = *aka;
    } else {
      LogScreen("!Cfg Error: undefined AKA in \"FileArea %s\"\n",
                args_text.c_str());
    }
  }

  while (!pos.empty() && pos[0] == '-') {
    auto bad_flag = [&args_text](char c) {
      LogScreen("!Cfg Error: undefined area flag %c in \"FileArea %s\"\n", c,
                args_text.c_str());
    };
    if (ParseDaysOption(NextWord(&pos), &area.days, bad_flag)) {
      area.flags |= kAreaPassthru;
    }
  }

  FidoAddress previous;
  if (area.aka) {
    previous = *area.aka;
  } else if (!config->akas.empty()) {
    previous = config->akas.Main();
  }
  while (!(word = NextWord(&pos)).empty()) {
    size_t i = 0;
    uint8_t flags = 0;
    while (i < word.size() && !IsDigit(word[i]) && word[i] != '.') {
      uint8_t value = LinkFlagValue(word[i]);
      if (value == 0) return refuse();
      flags |= value;
      ++i;
    }
    previous = ParseRelativeAddress(word.substr(i), previous);
    if (FileLinkRec* link = config->file_links.FindLink(previous)) {
      area.links.push_back(AreaLinkEntry{link, flags});
    } else {
      LogScreen("!Cfg Error: undefined FileLink %s in \"FileArea %s\"\n",
                FormatAddress(previous).c_str(), args_text.c_str());
    }
  }

  if (tag_blanks) area.quote_flags |= kAreaTagHasBlanks;
  if (path_blanks) area.quote_flags |= kAreaPathHasBlanks;
  FileAreaRec* stored = config->file_areas.Add(std::move(area));
  (void)config->file_bone.FindBoneArea(stored->tag, /*mark_local=*/true);
  return true;
}

uint8_t EffectiveDirection(const AreaLinkEntry* entry, const FileLinkRec& link,
                           const FileAreaRec& area) {
  if (entry != nullptr && (entry->flags & kDirectionMask) != 0) {
    return entry->flags & kDirectionMask;
  }
  if ((link.flags & kDirectionMask) != 0) return link.flags & kDirectionMask;
  return area.flags & kDirectionMask;
}

uint8_t EffectiveFlavour(const AreaLinkEntry* entry, const FileLinkRec& link) {
  if (entry != nullptr && (entry->flags & kFlavourMask) != 0) {
    return entry->flags & kFlavourMask;
  }
  if ((link.flags & kFlavourMask) != 0) return link.flags & kFlavourMask;
  return kFlavourNormal;
}

uint8_t EffectiveSendMode(const AreaLinkEntry* entry, const FileLinkRec& link) {
  if (entry != nullptr && (entry->flags & kSendModeMask) != 0) {
    return entry->flags & kSendModeMask;
  }
  return link.flags & kSendModeMask;
}

char DirectionLetter(const AreaLinkEntry* entry, const FileLinkRec& link,
                     const FileAreaRec& area) {
  switch (EffectiveDirection(entry, link, area)) {
    case kDirectionIn:
      return 'I';
    case kDirectionOut:
      return 'O';
    case kDirectionBoth:
      return '*';
    default:
      return ' ';
  }
}

}  // namespace zam
