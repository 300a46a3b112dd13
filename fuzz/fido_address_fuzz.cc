// Address parsers on any text: no crash, counts within the text, and the
// printed forms read back as the same address.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/fido_address.h"

namespace {

// Parses the input as a full address into a and relative to a fixed address into r, then formats
// both and parses the output again. Both results also serve as bases for the relative form, so the
// input varies the context too.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  zam::FidoAddress a{1, 2, 3, 4};
  int n = zam::ParseAddress(text, &a);
  Check(n >= -1 && n <= static_cast<int>(size));
  // An address with a negative part is left out of the round trip.
  if (n >= 0 && a.zone >= 0 && a.net >= 0 && a.node >= 0 && a.point >= 0) {
    zam::FidoAddress back;
    Check(zam::ParseAddress(zam::FormatAddress(a), &back) > 0 && back == a);
    Check(zam::ParseAddress(zam::FormatAddressShort(a), &back) > 0 &&
          back == a);
  }

  const zam::FidoAddress previous{2, 5020, 1, 0};
  zam::FidoAddress r = zam::ParseRelativeAddress(text, previous);
  const zam::FidoAddress* previous_ones[] = {&previous, &r, &a};
  for (const zam::FidoAddress* prev : previous_ones) {
    std::string rel = zam::FormatRelativeAddress(r, prev);
    Check(zam::ParseRelativeAddress(rel, *prev) == r);
  }
  // Formatted without a previous address, r must take nothing from a.
  Check(zam::ParseRelativeAddress(zam::FormatRelativeAddress(r, nullptr), a) ==
        r);
  return 0;
}
