/*
 * Works out what a link word says by comparing two readings of it, and keeps the results in a hash
 * table with linear probing. MeaningOf sorts the four lanes into kept and given; Insert grows the
 * table when needed, then Place stores the entry.
 */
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
  for (int i = 0; i < 4; ++i) {
    const uint64_t lane = uint64_t{0xFFFF} << (16 * i);
    if ((zeros & lane) == 0 && (ones & lane) == lane) {
      m.keep |= static_cast<uint8_t>(1 << i);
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
    // With 256 slots the shift is 56, so the top 8 bits of the hash pick the slot.
    shift_ = 64 - std::countr_zero(slots_.size());
    // Place counts the words again as it moves them.
    used_ = 0;
    for (const Slot& s : old) {
      if (s.hi != 0) Place(Word{s.lo, s.hi}, s.meaning);
    }
  }
  Place(word, meaning);
}

void LinkWordMemo::Place(const Word& word, const Meaning& meaning) {
  const size_t mask = slots_.size() - 1;
  size_t i = Hash(word) >> shift_;
  while (slots_[i].hi != 0) {
    const Slot& s = slots_[i];
    // A word already present keeps its first meaning.
    if (s.lo == word.lo && s.hi == word.hi) return;
    i = (i + 1) & mask;
  }
  slots_[i] = Slot{word.lo, word.hi, meaning};
  ++used_;
}

}  // namespace zam
