// The words of a text, found by a map of its blanks.
//
// A FileArea line of a large configuration holds twenty link words or
// more. Reading them one after the other, each word's end found by looking
// at its characters, makes every word wait for the one before it. With the
// blanks (and tabs) of the whole line marked first, one bit a character,
// sixteen characters at a time, a word's bounds are two bit searches.
#ifndef ZAM_CONFIG_BLANK_MAP_H_
#define ZAM_CONFIG_BLANK_MAP_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zam {

class BlankMap {
 public:
  // Bytes that can be read after the end of any word of the copy.
  static constexpr size_t kPadding = 16;

  // Maps a copy of `text`. The copy is followed by blanks.
  void Map(std::string_view text);

  // The copy: text().substr(0, size()) equals the mapped text.
  const char* text() const { return text_.data(); }
  size_t size() const { return size_; }

  // The first word that starts at or after `from` (<= size()): its first
  // character and the blank after it (or size()). False when there is no
  // other word.
  bool NextWord(size_t from, size_t* start, size_t* end) const {
    const uint64_t* const bits = bits_.data();
    size_t w = from >> 6;
    // Non-blanks from `from` on; the word after the last holds none, so
    // the search ends there.
    uint64_t x = ~bits[w] & (~uint64_t{0} << (from & 63));
    while (x == 0) x = ~bits[++w];
    const size_t s = (w << 6) + static_cast<size_t>(std::countr_zero(x));
    if (s >= size_) return false;
    // Blanks from the word on; the character at size() is one.
    uint64_t y = bits[w] & (~uint64_t{0} << (s & 63));
    while (y == 0) y = bits[++w];
    *start = s;
    *end = (w << 6) + static_cast<size_t>(std::countr_zero(y));
    return true;
  }

 private:
  std::vector<char> text_;
  // Bit i of bits_[i / 64]: the character at i is a blank. The blanks
  // after the copy are marked up to the end of their 64-bit word, and one
  // word marking no blank follows.
  std::vector<uint64_t> bits_;
  size_t size_ = 0;
};

}  // namespace zam

#endif  // ZAM_CONFIG_BLANK_MAP_H_
