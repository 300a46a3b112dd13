/*
 * Makes and recognises fixed-width names for the outbound, held TICs and files beside the
 * configuration. Outbound names are built from upper-case hexadecimal digits by AppendHex and pass
 * through OutboundCase last, so the current host decides the case of the finished name. The
 * parsers check length before they index or cut the text, then compare letters without regard to
 * case, so they read back what either setting produces. TIC and configuration names bypass
 * OutboundCase and keep the upper-case extensions written here.
 */
#include "core/file_names.h"

#include <cstdio>

#include "core/path.h"
#include "core/wild_match.h"
#include "platform/host.h"

namespace zam {
namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// Gives 0 to 15, or -1 for any other character; 'a' and 'A' both give 10.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ToUpperAscii(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of exactly `text.size()` hexadecimal digits; none when any
// character is no hex digit.
std::optional<uint32_t> ParseHex(std::string_view text) {
  // Eight digits fill the 32 bits exactly and more would push the leading ones out, so callers fix
  // the length first, at eight or three. An empty text would give 0.
  uint32_t value = 0;
  for (char c : text) {
    int digit = HexValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

// Outbound names are formed in upper case (as on the system's home host)
// and folded here, so that mailers on a case-sensitive host find them.
std::string OutboundCase(std::string name) {
  // The whole name is folded, digits and extension alike: 00C801F8.FLO becomes 00c801f8.flo. The
  // host is asked on each call, so a changed setting applies to the next name.
  if (CurrentHost().LowerCaseOutbound()) {
    for (char& c : name) c = AsciiLower(c);
  }
  return name;
}

// Appends `value` as `digits` upper-case hexadecimal digits ("%04hX").
// Outbound names are formed for every attach of a toss: no snprintf here.
void AppendHex(uint32_t value, int digits, std::string* out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Works from the highest digit down: three digits start at shift 8, so 0x15 gives '0', '1', '5'.
  // Bits above the requested digits are dropped silently, so the caller must ensure that the value
  // fits.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out->push_back(kDigits[(value >> shift) & 0xF]);
  }
}

// The eight-digit stem shared by a destination's flow files and busy flag,
// followed by `extension`.
std::string OutboundStem(const FidoAddress& a, std::string_view extension) {
  std::string name;
  name.reserve(8 + extension.size());
  // A point's files carry just the point number, because net and node are in the directory name.
  // For 1:105/42.7 the stem is 00000007, inside 0069002A.PNT.
  if (a.point != 0) {
    name = "0000";
    AppendHex(static_cast<uint16_t>(a.point), 4, &name);
  } else {
    AppendHex(static_cast<uint16_t>(a.net), 4, &name);
    AppendHex(static_cast<uint16_t>(a.node), 4, &name);
  }
  name += extension;
  return name;
}

}  // namespace

bool IsFlavourLetter(char c) {
  return c == 'F' || c == 'H' || c == 'C' || c == 'D';
}

std::string MakeFlowFileName(const FidoAddress& a, char flavour) {
  // This array has no terminating zero, so the view below must be given its length, four.
  const char extension[] = {'.', ToUpperAscii(flavour), 'L', 'O'};
  return OutboundCase(
      OutboundStem(a, std::string_view(extension, sizeof extension)));
}

std::string MakeBusyFlagName(const FidoAddress& a) {
  return OutboundCase(OutboundStem(a, ".BSY"));
}

std::string MakePointDirectoryName(const FidoAddress& a) {
  std::string name;
  AppendHex(static_cast<uint16_t>(a.net), 4, &name);
  AppendHex(static_cast<uint16_t>(a.node), 4, &name);
  name += ".PNT";
  return OutboundCase(std::move(name));
}

std::optional<std::string> MakeZoneExtension(int16_t zone) {
  // Seen as unsigned, a negative zone lands above the limit: -1 becomes 65535 and yields no name,
  // while 4095 still gives ".FFF".
  const uint16_t z = static_cast<uint16_t>(zone);
  if (z > 0xFFF) return std::nullopt;
  std::string ext = ".";
  AppendHex(z, 3, &ext);
  return OutboundCase(std::move(ext));
}

std::optional<OutboundFileName> ParseOutboundFileName(std::string_view name) {
  // The size test must come first, as it makes index 8 valid. Nine characters are enough:
  // "FFFFFFFF." has an empty extension.
  if (name.size() < 9 || name[8] != '.') return std::nullopt;
  std::optional<uint32_t> number = ParseHex(name.substr(0, 8));
  if (!number) return std::nullopt;
  std::string_view ext = name.substr(9);
  if (ext.find('.') != std::string_view::npos) return std::nullopt;
  // The extension is copied, so the result does not depend on the storage behind `name`. Its case
  // is kept, and later comparisons have to fold it.
  return OutboundFileName{*number, std::string(ext)};
}

std::optional<NetNode> ParsePointDirectoryName(std::string_view name) {
  // The eight digits split into halves: 0x0069002A is net 105, node 42.
  std::optional<OutboundFileName> parsed = ParseOutboundFileName(name);
  if (!parsed || !EqualsNoCase(parsed->extension, "PNT")) return std::nullopt;
  return NetNode{parsed->net(), parsed->node()};
}

std::optional<uint16_t> ParseZoneDirectoryName(std::string_view name,
                                               std::string_view base_name) {
  // The four extra characters are the dot and three digits. Fixing the length here keeps the index
  // and both cuts below in range, and limits the zone to 0xFFF, so the final cast loses nothing.
  if (name.size() != base_name.size() + 4) return std::nullopt;
  if (!EqualsNoCase(name.substr(0, base_name.size()), base_name)) {
    return std::nullopt;
  }
  if (name[base_name.size()] != '.') return std::nullopt;
  std::optional<uint32_t> zone = ParseHex(name.substr(base_name.size() + 1));
  if (!zone) return std::nullopt;
  return static_cast<uint16_t>(*zone);
}

std::optional<OutboundExtension> ParseOutboundExtension(std::string_view ext) {
  if (ext.size() != 3) return std::nullopt;
  const char a = ToUpperAscii(ext[0]);
  const char b = ToUpperAscii(ext[1]);
  const char c = ToUpperAscii(ext[2]);
  // In the leave form N comes first and the flavour second, in place of the middle letter: HLO
  // becomes NHO and HUT becomes NHT. A normal packet uses O instead of F (OUT, NOT), which is why
  // F is excluded from the two general packet branches and FUT and NFT give none. No extension
  // fits two branches, so their order does not affect the result.
  OutboundExtension result;
  // Flow files ?LO and packets ?UT / OUT, each also in the "leave" form
  // with a leading N (NFO, NHO, ...; NOT, NHT, ...).
  if (b == 'L' && c == 'O' && IsFlavourLetter(a)) {
    result = {OutboundFileKind::kFlowFile, a, false};
  } else if (a == 'O' && b == 'U' && c == 'T') {
    result = {OutboundFileKind::kPacket, 'F', false};
  } else if (b == 'U' && c == 'T' && a != 'F' && IsFlavourLetter(a)) {
    result = {OutboundFileKind::kPacket, a, false};
  } else if (a == 'N' && c == 'O' && IsFlavourLetter(b)) {
    result = {OutboundFileKind::kFlowFile, b, true};
  } else if (a == 'N' && b == 'O' && c == 'T') {
    result = {OutboundFileKind::kPacket, 'F', true};
  } else if (a == 'N' && c == 'T' && b != 'F' && IsFlavourLetter(b)) {
    result = {OutboundFileKind::kPacket, b, true};
  } else {
    return std::nullopt;
  }
  return result;
}

bool IsTicFileName(std::string_view name) {
  // The size test also keeps the subtraction from wrapping below zero.
  return name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), ".TIC");
}

std::string MakeTicHoldName(uint64_t number) {
  // "TK%06lu.TIC" of the number's last six digits.
  std::string name = "TK000000.TIC";
  // Numbers a million apart share a name: 1767225600 and 225600 both give TK225600.TIC.
  uint64_t n = number % 1000000;
  // Fills positions 7 down to 2, lowest digit first; short numbers are padded by zeros. Stopping
  // at 2 leaves "TK" intact and keeps the unsigned index from wrapping.
  for (size_t i = 7; i >= 2; --i, n /= 10) {
    name[i] = static_cast<char>('0' + n % 10);
  }
  return name;
}

std::string MakeTicHoldPath(std::string_view hold_dir, uint64_t number) {
  return JoinPath(hold_dir, MakeTicHoldName(number));
}

std::optional<uint32_t> ParseTicHoldName(std::string_view name) {
  // Twelve is two letters, six digits and four for the extension; testing it first keeps the cuts
  // in range.
  if (name.size() != 12 || !EqualsNoCase(name.substr(0, 2), "TK") ||
      !EqualsNoCase(name.substr(8), ".TIC")) {
    return std::nullopt;
  }
  uint32_t number = 0;
  for (char c : name.substr(2, 6)) {
    // Testing each character refuses signs and blanks, which a library number parser might accept.
    // Six digits reach 999999 at most, so the sum cannot overflow.
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  return number;
}

std::string MakeBadTicPath(std::string_view tic_path) {
  return ChangeExtension(tic_path, ".BAD");
}

// The old extension is replaced, so configurations in one directory that differ only in extension
// share a lock, and likewise the files named by the functions below.
std::string MakeInstanceLockPath(std::string_view config_path) {
  return ChangeExtension(config_path, ".BSY");
}

std::string MakePendingAttachPath(std::string_view config_path) {
  return ChangeExtension(config_path, ".SAV");
}

std::string MakePendingWorkPath(std::string_view config_path) {
  return ChangeExtension(config_path, ".SA$");
}

std::string MakeForwardedRequestPath(std::string_view config_path) {
  return ChangeExtension(config_path, ".FWD");
}

}  // namespace zam
