#include "core/fido_address.h"

#include <cstdio>
#include <tuple>

namespace zam {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the decimal digits at `*pos` (none gives 0). The value is kept in
// 16 bits: the low 16 bits of the number written, however long it is.
int16_t ReadNumber(std::string_view text, size_t* pos) {
  uint16_t value = 0;
  while (*pos < text.size() && IsDigit(text[*pos])) {
    value = static_cast<uint16_t>(value * 10u + (text[*pos] - '0'));
    ++*pos;
  }
  return static_cast<int16_t>(value);
}

// Reads a number that must start with a digit at `*pos`.
bool ReadRequiredNumber(std::string_view text, size_t* pos, int16_t* out) {
  if (*pos >= text.size() || !IsDigit(text[*pos])) return false;
  *out = ReadNumber(text, pos);
  return true;
}

bool Expect(std::string_view text, size_t* pos, char c) {
  if (*pos >= text.size() || text[*pos] != c) return false;
  ++*pos;
  return true;
}

}  // namespace

bool AddressLess(const FidoAddress& a, const FidoAddress& b) {
  auto key = [](const FidoAddress& x) {
    return std::make_tuple(
        static_cast<uint16_t>(x.zone), static_cast<uint16_t>(x.net),
        static_cast<uint16_t>(x.node), static_cast<uint16_t>(x.point));
  };
  return key(a) < key(b);
}

int ParseAddress(std::string_view text, FidoAddress* out) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  FidoAddress a;
  if (!ReadRequiredNumber(text, &pos, &a.zone)) return -1;
  if (!Expect(text, &pos, ':') || !ReadRequiredNumber(text, &pos, &a.net)) {
    return -1;
  }
  if (!Expect(text, &pos, '/') || !ReadRequiredNumber(text, &pos, &a.node)) {
    return -1;
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    if (!ReadRequiredNumber(text, &pos, &a.point)) return -1;
  }
  if (pos < text.size()) {
    // A carriage return counts as a line end too: lines of CR LF files may
    // reach here with it still attached.
    char c = text[pos];
    if (c != ' ' && c != '\t' && c != '@' && c != '\n' && c != '\r' &&
        c != '\0') {
      return -1;
    }
  }
  *out = a;
  return static_cast<int>(pos);
}

int ParseAddressAdvance(std::string_view* text, FidoAddress* out) {
  int n = ParseAddress(*text, out);
  if (n > 0) text->remove_prefix(static_cast<size_t>(n));
  return n;
}

namespace {

bool IsWordEnd(char c) { return c == ' ' || c == '\t'; }

// The relative parse of the text from `p` to `end`, for any text; with
// kWord it also stops at the first blank or tab. Returns where it stopped
// reading.
//
// The text is cut into parts at the separators that count: a ':' only
// before any '/' and '.' (the zone ends there), the first '/' before any
// '.' (the net ends there), the first '.' (the node ends there, the point
// follows). Each part's number is its leading digits; any other character
// ends the digits of its part.
template <bool kWord>
const char* ParseRelativeAnyText(const char* p, const char* end,
                                 const FidoAddress& previous,
                                 FidoAddress* out) {
  FidoAddress a{previous.zone, previous.net, previous.node, 0};
  uint16_t value = 0;
  bool digits = true;      // still reading the leading digits of the part
  bool part_empty = true;  // nothing read in this part yet
  bool slash_seen = false;
  bool colon_may_count = true;
  bool dot = false;
  for (; p != end; ++p) {
    const char c = *p;
    if (IsDigit(c)) {
      if (digits) value = static_cast<uint16_t>(value * 10u + (c - '0'));
      part_empty = false;
      continue;
    }
    if (c == '.') {
      dot = true;
      ++p;
      break;
    }
    if (kWord && IsWordEnd(c)) break;
    const bool counts =
        (c == ':' && colon_may_count) || (c == '/' && !slash_seen);
    if (!counts) {
      digits = false;
      part_empty = false;
      continue;
    }
    if (c == ':') {
      a.zone = static_cast<int16_t>(value);
    } else {
      a.net = static_cast<int16_t>(value);
      slash_seen = true;
    }
    // The next part starts after the separator.
    value = 0;
    digits = true;
    part_empty = true;
    colon_may_count = false;
  }
  // The node: the last part, unless it is empty and a '.' ends it (".1"
  // keeps the previous node).
  if (!dot || !part_empty) a.node = static_cast<int16_t>(value);
  if (dot) {
    value = 0;
    for (; p != end && IsDigit(*p); ++p) {
      value = static_cast<uint16_t>(value * 10u + (*p - '0'));
    }
    a.point = static_cast<int16_t>(value);
    // The rest of the word means nothing.
    if (kWord) {
      while (p != end && !IsWordEnd(*p)) ++p;
    }
  }
  *out = a;
  return p;
}

uint16_t ReadDigits(const char** pos, const char* end) {
  // A local pointer: stores through `pos` could alias the text.
  const char* p = *pos;
  unsigned value = 0;
  for (; p != end && IsDigit(*p); ++p) value = value * 10u + (*p - '0');
  *pos = p;
  return static_cast<uint16_t>(value);
}

// The same, fast for the words link lists are made of: digits and
// separators only; anything else goes to ParseRelativeAnyText.
template <bool kWord>
const char* ParseRelative(const char* p, const char* end,
                          const FidoAddress& previous, FidoAddress* out) {
  const char* const start = p;
  FidoAddress a{previous.zone, previous.net, previous.node, 0};
  bool colon_may_count = true;
  bool slash_seen = false;
  while (true) {
    const char* const part = p;
    const uint16_t value = ReadDigits(&p, end);
    if (p == end || (kWord && IsWordEnd(*p))) {
      a.node = static_cast<int16_t>(value);
      break;
    }
    const char c = *p;
    if (c == '.') {
      if (p != part) a.node = static_cast<int16_t>(value);
      ++p;
      a.point = static_cast<int16_t>(ReadDigits(&p, end));
      if (p != end && !(kWord && IsWordEnd(*p))) {
        return ParseRelativeAnyText<kWord>(start, end, previous, out);
      }
      break;
    }
    if (c == ':' && colon_may_count) {
      a.zone = static_cast<int16_t>(value);
    } else if (c == '/' && !slash_seen) {
      a.net = static_cast<int16_t>(value);
      slash_seen = true;
    } else {
      return ParseRelativeAnyText<kWord>(start, end, previous, out);
    }
    colon_may_count = false;
    ++p;
  }
  *out = a;
  return p;
}

}  // namespace

FidoAddress ParseRelativeAddress(std::string_view text,
                                 const FidoAddress& previous) {
  FidoAddress a;
  (void)ParseRelative<false>(text.data(), text.data() + text.size(), previous,
                             &a);
  return a;
}

const char* ParseRelativeAddressWord(const char* p, const char* end,
                                     const FidoAddress& previous,
                                     FidoAddress* out) {
  return ParseRelative<true>(p, end, previous, out);
}

namespace {

// Writes `v` in decimal ("%hd") at `p`; returns the end. Formatting an
// address is on the path of every log line and TIC of a toss, where
// snprintf's format parsing cost more than all the rest.
char* PutNumber(char* p, int16_t v) {
  unsigned u = static_cast<unsigned>(v < 0 ? -static_cast<int>(v) : v);
  if (v < 0) *p++ = '-';
  char digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}

std::string Format(const FidoAddress& a, bool with_point) {
  char buf[32];
  char* p = PutNumber(buf, a.zone);
  *p++ = ':';
  p = PutNumber(p, a.net);
  *p++ = '/';
  p = PutNumber(p, a.node);
  if (with_point) {
    *p++ = '.';
    p = PutNumber(p, a.point);
  }
  return std::string(buf, static_cast<size_t>(p - buf));
}

}  // namespace

std::string FormatAddress(const FidoAddress& a) { return Format(a, true); }

std::string FormatAddressShort(const FidoAddress& a) {
  return Format(a, a.point != 0);
}

std::string FormatRelativeAddress(const FidoAddress& a,
                                  const FidoAddress* previous) {
  // Written unsigned: the relative reader takes digits only, so a number
  // stored negative (40000 is kept as -25536) must come back as the digits
  // whose low 16 bits it is, or a rewritten link list would change address.
  const unsigned zone = static_cast<uint16_t>(a.zone);
  const unsigned net = static_cast<uint16_t>(a.net);
  const unsigned node = static_cast<uint16_t>(a.node);
  const unsigned point = static_cast<uint16_t>(a.point);
  char buf[48] = "";
  int n = 0;
  if (previous == nullptr || previous->zone != a.zone) {
    n = std::snprintf(buf, sizeof(buf), "%u:%u/%u", zone, net, node);
  } else if (previous->net != a.net) {
    n = std::snprintf(buf, sizeof(buf), "%u/%u", net, node);
  } else if (previous->node != a.node || a.point == 0) {
    n = std::snprintf(buf, sizeof(buf), "%u", node);
  }
  if (a.point != 0) {
    std::snprintf(buf + n, sizeof(buf) - n, ".%u", point);
  }
  return buf;
}

}  // namespace zam
