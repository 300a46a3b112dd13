/*
 * Implements a list of link entries that either owns its array or borrows a span of a pool, and
 * the pool that hands out such spans. A capacity of zero marks a borrowed or empty list;
 * operations that change the entries call Own first, which moves them to private storage when
 * needed. The pool fills its last block from the front: Reserve shows the free room, and Commit
 * claims part of it as a borrowed list.
 */
#include "config/area_link_list.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace zam {

AreaLinkList::AreaLinkList(std::initializer_list<AreaLinkEntry> entries) {
  Own(entries.size());
  std::copy(entries.begin(), entries.end(), data_);
  size_ = static_cast<uint32_t>(entries.size());
}

AreaLinkList::AreaLinkList(const std::vector<AreaLinkEntry>& entries) {
  Own(entries.size());
  std::copy(entries.begin(), entries.end(), data_);
  size_ = static_cast<uint32_t>(entries.size());
}

AreaLinkList::AreaLinkList(const AreaLinkList& other) {
  Own(other.size_);
  std::copy(other.begin(), other.end(), data_);
  size_ = other.size_;
}

// A borrowed list stays borrowed when moved, since its zero capacity moves along; the source is
// left empty.
AreaLinkList::AreaLinkList(AreaLinkList&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

AreaLinkList& AreaLinkList::operator=(const AreaLinkList& other) {
  // The copy is complete before the old storage is released, so a failed allocation leaves this
  // list unchanged.
  if (this != &other) *this = AreaLinkList(other);
  return *this;
}

AreaLinkList& AreaLinkList::operator=(AreaLinkList&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

AreaLinkList AreaLinkList::FromPool(AreaLinkEntry* data, size_t size) {
  AreaLinkList list;
  if (size == 0) return list;
  list.data_ = data;
  list.size_ = static_cast<uint32_t>(size);
  return list;
}

void AreaLinkList::Own(size_t capacity) {
  // A borrowed list has capacity zero and so never returns here, even if it needs no more room.
  if (capacity_ != 0 && capacity <= capacity_) return;
  if (capacity == 0) return;
  // Doubling, so that a list grown one entry at a time copies little.
  const size_t grown = std::max<size_t>({capacity, size_t{2} * capacity_, 4});
  // A borrowed list of 2 that needs room for 3 gets 4 entries; needing a fifth later, it gets 8.
  AreaLinkEntry* fresh = new AreaLinkEntry[grown];
  std::copy(begin(), end(), fresh);
  Release();
  data_ = fresh;
  capacity_ = static_cast<uint32_t>(grown);
}

// The size is left alone: Own relies on it after the swap, and other callers set it themselves.
void AreaLinkList::Release() {
  // Borrowed storage belongs to its pool.
  if (capacity_ != 0) delete[] data_;
  data_ = nullptr;
  capacity_ = 0;
}

void AreaLinkList::push_back(const AreaLinkEntry& entry) {
  const AreaLinkEntry copy = entry;  // `entry` may be one of ours
  Own(size_t{size_} + 1);
  data_[size_++] = copy;
}

AreaLinkList::iterator AreaLinkList::insert(const_iterator pos,
                                            const AreaLinkEntry& entry) {
  const AreaLinkEntry copy = entry;
  // Own may replace the array and make `pos` dangle, so the place is kept as an index.
  const size_t at = static_cast<size_t>(pos - data_);
  Own(size_t{size_} + 1);
  // Copying from the back keeps the overlapping entries from being overwritten before they are
  // moved.
  std::copy_backward(data_ + at, data_ + size_, data_ + size_ + 1);
  data_[at] = copy;
  ++size_;
  return data_ + at;
}

AreaLinkList::iterator AreaLinkList::erase(const_iterator pos) {
  const size_t at = static_cast<size_t>(pos - data_);
  // Asks for no extra room; it is here so that the shift below does not write into a pool span.
  Own(size_);
  std::copy(data_ + at + 1, data_ + size_, data_ + at);
  --size_;
  return data_ + at;
}

void AreaLinkList::clear() {
  // Borrowed storage is let go; owned storage is kept for new entries.
  if (capacity_ == 0) data_ = nullptr;
  size_ = 0;
}

AreaLinkList AreaLinkPool::Store(const AreaLinkEntry* entries, size_t size) {
  if (size == 0) return AreaLinkList();
  std::uninitialized_copy(entries, entries + size, Reserve(size));
  return Commit(size);
}

// Does not advance used_, so a second Reserve without a Commit can give the same room again. When
// the last block is too small, its remaining room is given up.
AreaLinkEntry* AreaLinkPool::Reserve(size_t size) {
  if (blocks_.empty() || block_size_ - used_ < size) {
    // Blocks grow with the configuration, to a megabyte: few allocations
    // for a large one, little unused room for a small one.
    constexpr size_t kFirstBlock = 256;
    constexpr size_t kLargestBlock = 65536;
    block_size_ = blocks_.empty() ? kFirstBlock
                                  : std::min(block_size_ * 2, kLargestBlock);
    // A request larger than the planned block gets a block of its exact size: after a first block
    // of 256, a request for 1000 gives 1000 rather than 512.
    block_size_ = std::max(block_size_, size);
    blocks_.emplace_back(static_cast<AreaLinkEntry*>(
        ::operator new(block_size_ * sizeof(AreaLinkEntry))));
    used_ = 0;
  }
  return blocks_.back().get() + used_;
}

AreaLinkList AreaLinkPool::Commit(size_t size) {
  if (size == 0) return AreaLinkList();
  // used_ has not changed since Reserve, so this is the address the caller wrote to.
  AreaLinkEntry* span = blocks_.back().get() + used_;
  used_ += size;
  return AreaLinkList::FromPool(span, size);
}

}  // namespace zam
