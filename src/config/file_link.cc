#include "config/file_link.h"

#include <utility>

#include "config/config.h"
#include "config/config_text.h"
#include "core/log.h"
#include "core/wild_match.h"

namespace zam {

uint8_t LinkFlagValue(char c) {
  switch (ToUpperAscii(c)) {
    case '*':
      return kDirectionBoth;
    case 'I':
      return kDirectionIn;
    case 'O':
      return kDirectionOut;
    case 'N':
    case 'F':
      return kFlavourNormal;
    case 'H':
      return kFlavourHold;
    case 'C':
      return kFlavourCrash;
    case 'D':
      return kFlavourDirect;
    case 'S':
      return kSendWithTic;
    case 'T':
      return kSendNoTic;
    default:
      return 0;
  }
}

uint64_t FileLinkTable::Key(const FidoAddress& a) {
  return uint64_t{static_cast<uint16_t>(a.zone)} << 48 |
         uint64_t{static_cast<uint16_t>(a.net)} << 32 |
         uint64_t{static_cast<uint16_t>(a.node)} << 16 |
         uint64_t{static_cast<uint16_t>(a.point)};
}

FileLinkRec* FileLinkTable::Add(FileLinkRec link) {
  links_.push_back(std::make_unique<FileLinkRec>(std::move(link)));
  FileLinkRec* stored = links_.back().get();
  // emplace keeps an existing entry: lookups give the first of equal links.
  first_by_address_.emplace(Key(stored->address), stored);
  return stored;
}

const FileLinkRec* FileLinkTable::FindLink(const FidoAddress& address) const {
  auto it = first_by_address_.find(Key(address));
  return it == first_by_address_.end() ? nullptr : it->second;
}

FileLinkRec* FileLinkTable::FindLink(const FidoAddress& address) {
  auto it = first_by_address_.find(Key(address));
  return it == first_by_address_.end() ? nullptr : it->second;
}

namespace {

// The netmail attribute of one attribute letter; false for a letter that
// is not one.
bool AttributeValue(char c, uint16_t* value) {
  switch (ToUpperAscii(c)) {
    case 'C':
      *value = kMsgCrash;
      return true;
    case 'H':
      *value = kMsgHold;
      return true;
    case 'D':
      *value = kMsgDirect;
      return true;
    case 'K':
      *value = kMsgKillSent;
      return true;
    case 'N':
    case 'O':
      *value = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ParseFileLink(std::string_view args, Config* config) {
  auto refuse = [args] {
    LogScreen("!Cfg Error: \"FileLink %s\"\n",
              RedactFileLinkArgs(args).c_str());
    return false;
  };
  std::string_view pos = args;
  std::string_view word = NextWord(&pos);
  if (word.empty()) return refuse();
  FileLinkRec link;
  // An address that does not parse leaves the link at 0:0/0.0; FileArea
  // lines naming the intended address then report it as undefined.
  (void)ParseAddress(word, &link.address);

  std::optional<std::string> password = NextToken(&pos);
  if (!password) return refuse();
  link.password = std::move(*password);

  bool have_aka = false;
  if (!pos.empty() && pos[0] == '#') {
    std::string_view aka_text = NextWord(&pos).substr(1);
    if (const FidoAddress* aka = config->akas.FindAka(aka_text)) {
      link.aka = *aka;
      have_aka = true;
    } else {
      LogScreen("!Cfg Error: undefined AKA in \"FileLink %s\"\n",
                RedactFileLinkArgs(args).c_str());
    }
  }
  if (!have_aka) {
    if (config->akas.empty()) {
      link.aka_pending = true;
    } else {
      link.aka = config->akas.DefaultAkaFor(link.address);
    }
  }

  word = NextWord(&pos);
  if (word.empty()) return refuse();
  for (char c : word) {
    uint8_t value = LinkFlagValue(c);
    if (value == 0) return refuse();
    link.flags |= value;
  }

  word = NextWord(&pos);
  for (char c : word) {
    uint16_t value = 0;
    if (!AttributeValue(c, &value)) return refuse();
    link.netmail_attributes |= value;
  }

  word = NextWord(&pos);
  if (!word.empty()) ParseLevelKeys(word, &link.level, &link.keys);

  PrependTokens(&pos, &link.auto_link_masks);
  config->file_links.Add(std::move(link));
  return true;
}

}  // namespace zam
