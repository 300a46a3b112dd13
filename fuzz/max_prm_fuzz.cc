// Max.Prm decoding on any bytes: never a read outside the image; a file
// taken has a known layout and texts that lie wholly inside it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "filebase/max_prm.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool TextOk(const std::string& text) {
  return text.size() <= zam::kMaxPrmTextLimit + 4 &&
         text.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that ASan sees any read beyond.
  const std::string image(reinterpret_cast<const char*>(data), size);
  zam::MaxPrmFile prm;
  if (prm.Parse(image) != zam::MaxPrmResult::kOk) return 0;
  Check(size > 0x33A);
  Check(image[0] == 'M' && image[1] == 9);
  Check(TextOk(prm.system_path()));
  Check(TextOk(prm.echo_toss_log()));
  Check(TextOk(prm.file_area_path()));
  // The same bytes give the same result.
  zam::MaxPrmFile again;
  Check(again.Parse(image) == zam::MaxPrmResult::kOk);
  Check(again.layout() == prm.layout() && again.flags() == prm.flags() &&
        again.file_area_path() == prm.file_area_path());
  return 0;
}
