// What the link words of FileArea lines say, remembered as the lines are
// read.
//
// A large configuration holds hundreds of thousands of link words but few
// different ones: the same few hundred words come again and again. What a
// word says does not depend on where it stands: its flag letters, and for
// each of zone, net and node either a number of its own or "the previous
// address's", and its point. So the memo is keyed by the word's bytes
// alone, and the address a word names after a previous address is made
// from the remembered parts without reading the word again. Words in error
// are never remembered: reading them again reports them again.
#ifndef ZAM_CONFIG_LINK_WORD_MEMO_H_
#define ZAM_CONFIG_LINK_WORD_MEMO_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "config/area_link_list.h"
#include "core/fido_address.h"

namespace zam {

class LinkWordMemo {
 public:
  // The longest word remembered: a word packs into sixteen bytes with its
  // size.
  static constexpr size_t kMaxWord = 15;
  // The most words remembered (at most 320 KiB of slots, while the
  // configuration is read); later new words are read every time.
  static constexpr size_t kMaxEntries = size_t{1} << 12;
  // Where in `hi` the sixteenth byte of a word is loaded from memory.
  static constexpr int kSizeShift =
      std::endian::native == std::endian::little ? 56 : 0;

  // A word of 1 to kMaxWord bytes, packed into two numbers: its bytes,
  // zero after its end, and its size in the place of a sixteenth byte (a
  // word may hold a NUL byte, so the size tells "1" from "1\0").
  struct Word {
    uint64_t lo = 0;
    uint64_t hi = 0;
    size_t size() const { return static_cast<size_t>(hi >> kSizeShift) & 0xFF; }
  };
  // The word of `size` bytes at `text` (1 <= size <= kMaxWord).
  static Word WordOf(const char* text, size_t size) {
    Word w;
    char bytes[16] = {};
    std::memcpy(bytes, text, size);
    std::memcpy(&w.lo, bytes, 8);
    std::memcpy(&w.hi, bytes + 8, 8);
    w.hi |= uint64_t{size} << kSizeShift;
    return w;
  }
  // What a word says: its flag bits and, as a packed address
  // (PackAddress), the parts it gives; the parts it keeps from the
  // previous address are lanes of 16 bits, bit i of `keep` for bits
  // 16 i to 16 i + 15.
  struct Meaning {
    uint64_t give = 0;
    uint8_t keep = 0;
    uint8_t flags = 0;
    // The last address it named that is a FileLink (when `linked`), and
    // the area link entry naming that link with the word's flags: a word
    // keeping no part of the previous address, or following the same one
    // again, needs no lookup. The table only appends, and lookups give the
    // first link of an address, so the entry stays right.
    bool linked = false;
    AreaLinkEntry entry;
    uint64_t link_address = 0;
    // The packed address the word names after the packed `previous`.
    uint64_t After(uint64_t previous) const {
      return (previous & LaneMask(keep)) | give;
    }
  };
  // The meaning of a word from two readings of it: after 0:0/0.0 and after
  // 65535:65535/65535.65535 (-1:-1/-1.-1). A part that follows the previous
  // address in both is kept; any other is the word's own and must be the
  // same in both (false if not: the word is then not one to remember).
  static bool MeaningOf(uint8_t flags, const FidoAddress& after_zeros,
                        const FidoAddress& after_ones, Meaning* meaning);

  // The remembered meaning of `word`, or null. Its `linked`, `entry` and
  // `link_address` are the reader's to update.
  const Meaning* Find(const Word& word) { return view().Find(word); }

 private:
  struct Slot;

 public:
  // Find for many words in a row, with the table held in registers: valid
  // until the next Insert.
  class View {
   public:
    Meaning* Find(const Word& word) const {
      if (slots_ == nullptr) return nullptr;
      for (size_t i = Hash(word) >> shift_;; i = (i + 1) & mask_) {
        Slot& s = slots_[i];
        if (s.hi == word.hi && s.lo == word.lo) return &s.meaning;
        if (s.hi == 0) return nullptr;
      }
    }

   private:
    friend class LinkWordMemo;
    Slot* slots_ = nullptr;  // null: nothing remembered
    size_t mask_ = 0;
    int shift_ = 64;
  };
  View view() {
    View v;
    if (!slots_.empty()) {
      v.slots_ = slots_.data();
      v.mask_ = slots_.size() - 1;
      v.shift_ = shift_;
    }
    return v;
  }

  // Remembers what `word` means (unless kMaxEntries words are known).
  void Insert(const Word& word, const Meaning& meaning);

  size_t size() const { return used_; }
  bool full() const { return used_ >= kMaxEntries; }

 private:
  struct Slot {
    uint64_t lo = 0;
    uint64_t hi = 0;  // 0: empty (no word is empty)
    Meaning meaning;
  };
  static uint64_t LaneMask(uint8_t keep) {
    static constexpr auto kMasks = [] {
      std::array<uint64_t, 16> masks{};
      for (size_t k = 0; k < 16; ++k) {
        for (int lane = 0; lane < 4; ++lane) {
          if (k & (size_t{1} << lane))
            masks[k] |= uint64_t{0xFFFF} << (16 * lane);
        }
      }
      return masks;
    }();
    return kMasks[keep & 15];
  }
  // The high bits of the result pick the slot.
  static uint64_t Hash(const Word& w) {
    return (w.lo ^ w.hi * 0xC2B2AE3D27D4EB4Full) * 0x9E3779B97F4A7C15ull;
  }
  void Place(const Word& word, const Meaning& meaning);

  std::vector<Slot> slots_;
  size_t used_ = 0;
  int shift_ = 64;  // 64 - log2 of the number of slots
};

}  // namespace zam

#endif  // ZAM_CONFIG_LINK_WORD_MEMO_H_
