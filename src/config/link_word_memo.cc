#include "config/link_word_memo.h"

#include <bit>
#include <utility>

namespace zam {

bool LinkWordMemo::MeaningOf(uint8_t flags, const FidoAddress& after_zeros,
                             const FidoAddress& after_ones, Meaning* meaning) {
  const uint64_t zeros = PackAddress(after_zeros);
  const uint64_t ones = PackAddress(after_ones);
  Meaning m;
  m.flags = flags;
  for (int shift = 0; shift < 64; shift += 16) {
    const uint64_t lane = uint64_t{0xFFFF} << shift;
    if ((zeros & lane) == 0 && (ones & lane) == lane) {
      m.keep |= lane;
    } else if ((zeros & lane) == (ones & lane)) {
      m.give |= zeros & lane;
    } else {
      return false;
    }
  }
  *meaning = m;
  return true;
}

void LinkWordMemo::Insert(const Word& word, const Meaning& meaning) {
  if (used_ >= kMaxEntries) return;
  // At most half of the slots used: probe runs stay short.
  if ((used_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 256 : old.size() * 2, Slot{});
    shift_ = 64 - std::countr_zero(slots_.size());
    used_ = 0;
    for (const Slot& s : old) {
      if (s.size != 0) Place(Word{s.lo, s.hi, s.size}, s.meaning);
    }
  }
  Place(word, meaning);
}

void LinkWordMemo::Place(const Word& word, const Meaning& meaning) {
  const size_t mask = slots_.size() - 1;
  size_t i = Hash(word) >> shift_;
  while (slots_[i].size != 0) {
    const Slot& s = slots_[i];
    if (s.lo == word.lo && s.hi == word.hi && s.size == word.size) return;
    i = (i + 1) & mask;
  }
  slots_[i] = Slot{word.lo, word.hi, word.size, meaning};
  ++used_;
}

}  // namespace zam
