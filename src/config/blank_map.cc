/*
 * Copies a text, pads it with blanks and builds a bitmap of it, one bit a character, set for a
 * space or tab. NextWord then searches only that bitmap, so Map has to run first, and each Map
 * replaces the text before it.
 */
#include "config/blank_map.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zam {

void BlankMap::Map(std::string_view text) {
  size_ = text.size();
  // The blanks after the text reach the end of its last 64-bit word (one
  // past the text at least), and kPadding bytes beyond.
  const size_t words = size_ / 64 + 1;
  const size_t bytes = words * 64 + kPadding;
  // The buffers grow but do not shrink: a shorter text leaves old bytes and words behind, beyond
  // the parts rewritten below.
  if (text_.size() < bytes) text_.resize(bytes);
  if (bits_.size() < words + 1) bits_.resize(words + 1);
  char* const copy = text_.data();
  if (size_ > 0) std::memcpy(copy, text.data(), size_);
  std::memset(copy + size_, ' ', bytes - size_);
  uint64_t* const bits = bits_.data();
  for (size_t w = 0; w < words; ++w) {
    const char* const chunk = copy + w * 64;
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * k));
      const __m128i hit =
          _mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, tab));
      mask |=
          static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(hit)))
          << (16 * k);
    }
#else
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
      if (chunk[k] == ' ' || chunk[k] == '\t') mask |= uint64_t{1} << k;
    }
#endif
    bits[w] = mask;
  }
  // Read inverted, this is 64 non-blanks, so NextWord's search for a start stops here even if the
  // whole text is blank.
  bits[words] = 0;
}

}  // namespace zam
