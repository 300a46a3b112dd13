/*
 * Converts between kludge lines in a message text, control blocks and the address fields of an
 * XMsg. A reader splits the leading lines off with SplitKludgeLines and lets ApplyAddressKludges
 * fill in the header; a writer gets missing address items from AddressControlItems and turns
 * blocks into lines with KludgeLines. The Take helpers get a view by pointer and consume what they
 * accept from its front. No state is kept between calls.
 */
#include "msgapi/control_info.h"

#include <cstdio>

namespace zam {

namespace {

constexpr char kSoh = '\x01';

// Reads an unsigned decimal number of at most five digits from the front
// of *text.
bool TakeNumber(std::string_view* text, uint16_t* out) {
  size_t n = 0;
  uint32_t v = 0;
  // Up to six digits are read so that a sixth one is noticed and refused: 65535 passes, 65536
  // fails the range test and 000001 the length test. On failure *text and *out stay as they were.
  while (n < text->size() && n < 6 && (*text)[n] >= '0' && (*text)[n] <= '9') {
    v = v * 10 + static_cast<uint32_t>((*text)[n] - '0');
    ++n;
  }
  if (n == 0 || n > 5 || v > 0xFFFF) return false;
  *out = static_cast<uint16_t>(v);
  text->remove_prefix(n);
  return true;
}

bool TakeChar(std::string_view* text, char c) {
  if (text->empty() || text->front() != c) return false;
  text->remove_prefix(1);
  return true;
}

void SkipBlanks(std::string_view* text) {
  while (!text->empty() && (text->front() == ' ' || text->front() == '\t')) {
    text->remove_prefix(1);
  }
}

// "zone:net/node", ignoring a point or domain after it.
bool TakeAddress(std::string_view* text, FidoAddress* a) {
  uint16_t z, n, f;
  SkipBlanks(text);
  if (!TakeNumber(text, &z) || !TakeChar(text, ':') || !TakeNumber(text, &n) ||
      !TakeChar(text, '/') || !TakeNumber(text, &f)) {
    return false;
  }
  // Drops the rest of the word, so "2:345/6.7@net" leaves the view at the next blank, ready for a
  // second address.
  while (!text->empty() && text->front() != ' ' && text->front() != '\t') {
    text->remove_prefix(1);
  }
  a->zone = static_cast<int16_t>(z);
  a->net = static_cast<int16_t>(n);
  a->node = static_cast<int16_t>(f);
  return true;
}

bool ParsePoint(std::string_view text, int16_t* point) {
  SkipBlanks(&text);
  uint16_t p;
  if (!TakeNumber(&text, &p)) return false;
  *point = static_cast<int16_t>(p);
  return true;
}

std::string_view CutAtNul(std::string_view s) {
  size_t nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

}  // namespace

void SplitKludgeLines(std::string_view text, std::string* control,
                      std::string* rest) {
  // text must not be a view of *control, which is emptied before text is read.
  control->clear();
  size_t pos = 0;
  while (pos < text.size() && text[pos] == kSoh) {
    // Lines end with CR; files made on Unix may end them with LF alone.
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    control->append(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  rest->assign(text.substr(pos));
}

std::string KludgeLines(std::string_view control) {
  control = CutAtNul(control);
  std::string out;
  size_t pos = 0;
  while (pos < control.size()) {
    if (control[pos] == kSoh) {
      ++pos;
      continue;
    }
    size_t end = control.find(kSoh, pos);
    if (end == std::string_view::npos) end = control.size();
    out.push_back(kSoh);
    out.append(control.substr(pos, end - pos));
    out.push_back('\r');
    pos = end;
  }
  return out;
}

std::optional<std::string_view> FindControlItem(std::string_view control,
                                                std::string_view tag) {
  control = CutAtNul(control);
  size_t pos = 0;
  while (pos < control.size()) {
    // Searching from pos + 1 steps over the SOH at pos and makes each round advance, also for
    // empty items.
    size_t end = control.find(kSoh, pos + 1);
    if (end == std::string_view::npos) end = control.size();
    std::string_view item = control.substr(pos, end - pos);
    if (!item.empty() && item.front() == kSoh) item.remove_prefix(1);
    if (item.substr(0, tag.size()) == tag) return item.substr(tag.size());
    pos = end;
  }
  return std::nullopt;
}

void ApplyAddressKludges(std::string_view control, XMsg* header) {
  if (auto intl = FindControlItem(control, "INTL ")) {
    std::string_view v = *intl;
    FidoAddress dest, orig;
    // Both addresses must parse before either is stored. INTL names the destination first, and any
    // point in it is skipped, so the points already in the header are kept.
    if (TakeAddress(&v, &dest) && TakeAddress(&v, &orig)) {
      dest.point = header->dest.point;
      orig.point = header->orig.point;
      header->dest = dest;
      header->orig = orig;
    }
  }
  if (auto fmpt = FindControlItem(control, "FMPT")) {
    (void)ParsePoint(*fmpt, &header->orig.point);
  }
  if (auto topt = FindControlItem(control, "TOPT")) {
    (void)ParsePoint(*topt, &header->dest.point);
  }
}

std::string AddressControlItems(const XMsg& header, std::string_view control) {
  std::string out;
  char item[96];
  // An INTL item in control suppresses the new one whatever it contains; a zone of 0 counts as
  // unknown.
  if (header.orig.zone != 0 && header.dest.zone != 0 &&
      !FindControlItem(control, "INTL")) {
    std::snprintf(item, sizeof item, "\x01INTL %hd:%hd/%hd %hd:%hd/%hd",
                  header.dest.zone, header.dest.net, header.dest.node,
                  header.orig.zone, header.orig.net, header.orig.node);
    out += item;
  }
  if (header.orig.point != 0 && !FindControlItem(control, "FMPT")) {
    // The literal is split because F is a hex digit and would be taken into the \x escape. The
    // cast undoes the signed storage: point 40000 is held as -25536 and printed as 40000.
    std::snprintf(
        item, sizeof item,
        "\x01"
        "FMPT %u",
        static_cast<unsigned>(static_cast<uint16_t>(header.orig.point)));
    out += item;
  }
  if (header.dest.point != 0 && !FindControlItem(control, "TOPT")) {
    std::snprintf(
        item, sizeof item, "\x01TOPT %u",
        static_cast<unsigned>(static_cast<uint16_t>(header.dest.point)));
    out += item;
  }
  return out;
}

std::string AddressKludgeLines(const XMsg& header, std::string_view control) {
  return KludgeLines(AddressControlItems(header, control));
}

}  // namespace zam
