/*
 * Packs length-prefixed records into fixed-size blocks and reads them back in storage order or
 * through a sorted index. Add appends to the last block and drops the index; Sort rebuilds it as
 * pointers into the blocks, which At, MutableAt and Search then use. First, Next and Find need no
 * sort: they step from record to record by the length fields until a zero length ends the block.
 */
#include "areamgr/record_store.h"

#include <algorithm>
#include <cstring>

namespace zam {

namespace {

constexpr size_t kEndMarker = 2;

// The bytes are read one by one as unsigned, so a record may start at an odd address and a byte
// above 0x7F does not turn negative: 0x2C 0x01 gives 300.
uint16_t LengthAt(const char* p) {
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) |
                               static_cast<unsigned char>(p[1]) << 8);
}

}  // namespace

RecordStore::RecordStore(size_t block_size) : block_size_(block_size) {}

uint16_t RecordStore::RecordLength(std::string_view record) {
  return record.size() < 2 ? 0 : LengthAt(record.data());
}

bool RecordStore::Add(std::string_view record) {
  if (record.size() < 2 || RecordLength(record) != record.size()) return false;
  if (record.size() + kEndMarker > block_size_) return false;
  // Only the last block is tried, which keeps storage order equal to the order of adding. With
  // 16-byte blocks and 7-byte records, the second fits (7 + 7 + 2 = 16) and the third opens a new
  // block.
  if (blocks_.empty() ||
      blocks_.back().used + record.size() + kEndMarker > block_size_) {
    Block block;
    block.bytes = std::make_unique<char[]>(block_size_);
    std::memset(block.bytes.get(), 0, kEndMarker);
    blocks_.push_back(std::move(block));
  }
  Block& block = blocks_.back();
  char* at = block.bytes.get() + block.used;
  // The record overwrites the old end marker, so a new one must follow it or the walks would run
  // past the data.
  std::memcpy(at, record.data(), record.size());
  block.used += record.size();
  std::memset(block.bytes.get() + block.used, 0, kEndMarker);
  ++count_;
  order_.clear();
  sorted_comparator_ = nullptr;
  return true;
}

void RecordStore::Sort(Comparator comparator) {
  order_.clear();
  order_.reserve(count_);
  for (Block& block : blocks_) {
    char* p = block.bytes.get();
    uint16_t length;
    // No record can have length zero, since Add refuses anything under two bytes; zero therefore
    // means the end of the block.
    while ((length = LengthAt(p)) != 0) {
      order_.push_back(p);
      p += length;
    }
  }
  sorted_comparator_ = comparator;
  std::stable_sort(order_.begin(), order_.end(),
                   [comparator](const char* a, const char* b) {
                     return comparator(std::string_view(a, LengthAt(a)),
                                       std::string_view(b, LengthAt(b))) < 0;
                   });
}

std::string_view RecordStore::At(size_t position) const {
  const char* p = order_[position];
  return std::string_view(p, LengthAt(p));
}

// Writes go straight into the block, so storage-order reads see them too. Changing bytes that the
// sort compared does not move the record in the index.
std::span<char> RecordStore::MutableAt(size_t position) {
  char* p = order_[position];
  return std::span<char>(p, LengthAt(p));
}

// The key comparator must agree with the order of the last Sort, or the bisection may discard the
// half that holds the match. The candidates are those from low up to, not including, high.
std::optional<size_t> RecordStore::Search(std::string_view key,
                                          KeyComparator comparator) const {
  if (!sorted()) return std::nullopt;
  size_t low = 0;
  size_t high = order_.size();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    const int c = comparator(key, At(mid));
    if (c == 0) return mid;
    if (c < 0) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> RecordStore::RecordAt(
    const Position& at) const {
  if (at.block >= blocks_.size()) return std::nullopt;
  const char* p = blocks_[at.block].bytes.get() + at.offset;
  const uint16_t length = LengthAt(p);
  if (length == 0) return std::nullopt;
  return std::string_view(p, length);
}

std::optional<std::string_view> RecordStore::First(Position* at) const {
  *at = Position{};
  return RecordAt(*at);
}

std::optional<std::string_view> RecordStore::Next(Position* at) const {
  std::optional<std::string_view> current = RecordAt(*at);
  if (!current) return std::nullopt;
  at->offset += current->size();
  if (std::optional<std::string_view> next = RecordAt(*at)) return next;
  // The end marker of a block: go on with the next block.
  ++at->block;
  // One step is enough: a block is created only when a record is about to go into it, so the next
  // block, if there is one, is not empty.
  at->offset = 0;
  return RecordAt(*at);
}

// Scans linearly, so it works on an unsorted store. When nothing matches, *at is left as it was.
std::optional<std::string_view> RecordStore::Find(std::string_view key,
                                                  KeyComparator comparator,
                                                  Position* at) const {
  Position here;
  for (std::optional<std::string_view> r = First(&here); r; r = Next(&here)) {
    if (comparator(key, *r) == 0) {
      if (at != nullptr) *at = here;
      return r;
    }
  }
  return std::nullopt;
}

}  // namespace zam
