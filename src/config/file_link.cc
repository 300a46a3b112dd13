/*
 * Turns the argument text of a FileLink statement into a record and stores it in an append-only
 * table with a hash index over packed addresses. ParseFileLink fills a local record word by word
 * and adds it as its last step, so a refused statement leaves the table as it was. Add keeps the
 * record at a fixed heap address and enters it in the index, which Grow rebuilds when the load
 * would pass one half. The AKA table is consulted while parsing, and an empty one defers that
 * choice.
 */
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
    // Normal has a nonzero value of its own, so that 0 can mean "not a flag letter" to the
    // callers.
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

void FileLinkTable::Grow() {
  // SlotOf probes slots_, so the old slots are moved out before the doubled table is filled. The
  // size stays a power of two, as the probe mask needs.
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
  for (const Slot& slot : old) {
    if (slot.link != nullptr) slots_[SlotOf(slot.key)] = slot;
  }
}

FileLinkRec* FileLinkTable::Add(FileLinkRec link) {
  link.index = static_cast<uint32_t>(links_.size());
  links_.push_back(std::make_unique<FileLinkRec>(std::move(link)));
  FileLinkRec* stored = links_.back().get();
  // Runs before SlotOf, which needs at least one slot. The first link makes 16 slots; the ninth (9
  // * 2 > 16) makes 32.
  if (links_.size() * 2 > slots_.size()) Grow();
  const uint64_t key = PackAddress(stored->address);
  Slot& slot = slots_[SlotOf(key)];
  // An existing entry stays: lookups give the first of equal links.
  if (slot.link == nullptr) slot = Slot{key, stored};
  return stored;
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
    // Zero is a valid result here, hence the separate bool.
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
      // An undefined AKA is only reported; the link is kept and gets its AKA as if none had been
      // named.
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
    // The letters add up: "IO" gives 0x08 | 0x10 = 0x18, the same as "*".
    link.flags |= value;
  }

  word = NextWord(&pos);
  // The attributes are optional: an empty word skips the loop and leaves 0.
  for (char c : word) {
    uint16_t value = 0;
    if (!AttributeValue(c, &value)) return refuse();
    link.netmail_attributes |= value;
  }

  word = NextWord(&pos);
  if (!word.empty()) ParseLevelKeys(word, &link.level, &link.keys);

  PrependTokens(&pos, &link.auto_link_masks);
  // The area link entries name no more.
  if (config->file_links.size() >= kMaxFileLinks) return refuse();
  config->file_links.Add(std::move(link));
  return true;
}

}  // namespace zam
