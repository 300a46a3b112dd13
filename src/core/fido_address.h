// FidoNet addresses: zone:net/node.point, four signed 16-bit numbers.
#ifndef ZAM_CORE_FIDO_ADDRESS_H_
#define ZAM_CORE_FIDO_ADDRESS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace zam {

struct FidoAddress {
  int16_t zone = 0;
  int16_t net = 0;
  int16_t node = 0;
  int16_t point = 0;

  friend bool operator==(const FidoAddress&, const FidoAddress&) = default;
};

// Zone, net, node and point in one number, each in 16 bits, the zone
// highest: equal addresses give equal numbers.
inline uint64_t PackAddress(const FidoAddress& a) {
  return uint64_t{static_cast<uint16_t>(a.zone)} << 48 |
         uint64_t{static_cast<uint16_t>(a.net)} << 32 |
         uint64_t{static_cast<uint16_t>(a.node)} << 16 |
         uint64_t{static_cast<uint16_t>(a.point)};
}
inline FidoAddress UnpackAddress(uint64_t packed) {
  return FidoAddress{
      static_cast<int16_t>(packed >> 48), static_cast<int16_t>(packed >> 32),
      static_cast<int16_t>(packed >> 16), static_cast<int16_t>(packed)};
}

// Ascending by zone, net, node, point, each as an unsigned 16-bit number
// (the seen-by order).
bool AddressLess(const FidoAddress& a, const FidoAddress& b);

// Strict parse of "zone:net/node[.point]" after optional blanks and tabs.
// The character after the address must be a blank, tab, '@', a newline, a
// carriage return or the end (the '@' and a domain are not consumed). No
// signs; each number keeps the low 16 bits of its value. Returns the
// number of characters consumed (leading blanks included), or -1 on error;
// on error *out is unchanged.
[[nodiscard]] int ParseAddress(std::string_view text, FidoAddress* out);
// The same, and on success moves *text past the consumed characters.
[[nodiscard]] int ParseAddressAdvance(std::string_view* text, FidoAddress* out);

// Relative parse of the link-list form ("504", ".1", "201/1", "1:2/3.4"),
// filling the parts left out from `previous`. Never fails.
FidoAddress ParseRelativeAddress(std::string_view text,
                                 const FidoAddress& previous);
// The same over one word of a link list: the text from `p` up to the first
// blank or tab, or `end`. Stores the address in *out (which may be
// `previous`) and returns where the word ends.
const char* ParseRelativeAddressWord(const char* p, const char* end,
                                     const FidoAddress& previous,
                                     FidoAddress* out);

// "%hd:%hd/%hd.%hd", the point always written.
std::string FormatAddress(const FidoAddress& a);
// As FormatAddress, without ".0" when the point is 0.
std::string FormatAddressShort(const FidoAddress& a);
// The shortest text ParseRelativeAddress turns back into `a` after
// `previous` (nullptr: none). Numbers are written unsigned, so that one
// kept negative (a node 40000 is -25536) reads back the same.
std::string FormatRelativeAddress(const FidoAddress& a,
                                  const FidoAddress* previous);

}  // namespace zam

#endif  // ZAM_CORE_FIDO_ADDRESS_H_
