/*
 * Builds a Max.Prm file image in memory: a zeroed fixed part, then a heap of NUL-ended texts that
 * fields in the fixed part point to by 16-bit offset.
 */
#include "filebase/testing/max_prm_image.h"

namespace zam {

std::string MakeMaxPrmImage(MaxLayout layout, std::string_view system_path,
                            std::string_view echo_toss_log,
                            std::string_view file_area, uint16_t flags) {
  const size_t shift = layout == MaxLayout::kDos ? 0 : 3;
  const size_t heap = 0x33D - shift;
  std::string image(heap, '\0');
  auto put = [&image](size_t at, size_t v) {
    image[at] = static_cast<char>(v & 0xFF);
    image[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  image[0] = 'M';
  image[1] = 9;
  put(2, heap);
  put(0x1F7, flags);
  image.push_back('\0');  // heap offset 0: the empty text
  auto add = [&](size_t field, std::string_view text) {
    // Counted from the heap's start, where offset 0 is the empty text: a 4-character first path
    // gets 1, the second 6.
    put(field, image.size() - heap);
    image += text;
    image.push_back('\0');
  };
  add(0x229 - shift, system_path);
  add(0x27D - shift, echo_toss_log);
  add(0x339 - shift, file_area);
  return image;
}

}  // namespace zam
