// Variable-length records kept back to back in a chain of fixed-size
// blocks, with a sorted index built on demand: the FileBone index and the
// tags a forwarded request already asked for.
//
// Every record begins with its length as a 16-bit little-endian number
// that counts the length field itself. Each block holds records back to
// back, ended by a 16-bit zero.
//
//   RecordStore store(8192);
//   store.Add(record);
//   store.Sort(CompareByTag);
//   std::optional<size_t> at = store.Search(tag, TagAgainstRecord);
#ifndef ZAM_AREAMGR_RECORD_STORE_H_
#define ZAM_AREAMGR_RECORD_STORE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zam {

class RecordStore {
 public:
  // Orders two records: < 0, 0 or > 0.
  using Comparator = int (*)(std::string_view a, std::string_view b);
  // Orders a search key against a record.
  using KeyComparator = int (*)(std::string_view key, std::string_view record);

  // A place in storage order.
  struct Position {
    size_t block = 0;
    size_t offset = 0;
  };

  explicit RecordStore(size_t block_size);
  RecordStore(RecordStore&&) = default;
  RecordStore& operator=(RecordStore&&) = default;

  // Copies `record`. Refused (false) when it is shorter than its length
  // field, when its length field differs from its size, or when it and an
  // end marker do not fit in one block. Drops the sorted order.
  [[nodiscard]] bool Add(std::string_view record);
  size_t Count() const { return count_; }

  // Builds the sorted order with `comparator` (stable: equal records keep
  // their storage order).
  void Sort(Comparator comparator);
  bool sorted() const { return sorted_comparator_ != nullptr; }
  // The record at `position` of the sorted order; `position` < Count()
  // and the store sorted.
  std::string_view At(size_t position) const;
  // The same record, writable in place (its length must not change).
  std::span<char> MutableAt(size_t position);

  // A sorted position of a record `comparator` finds equal to `key`, by
  // bisection over the last sort; none when nothing matches or the store
  // is not sorted. With several equal records any of them may be found.
  std::optional<size_t> Search(std::string_view key,
                               KeyComparator comparator) const;

  // Storage order: the first record (and its place in *at), then the one
  // after *at; none at the end.
  std::optional<std::string_view> First(Position* at) const;
  std::optional<std::string_view> Next(Position* at) const;
  // The first record in storage order that `comparator` finds equal to
  // `key`, and its place in *at (may be null).
  std::optional<std::string_view> Find(std::string_view key,
                                       KeyComparator comparator,
                                       Position* at = nullptr) const;

  // The length field of `record` (0 when it is shorter than two bytes).
  static uint16_t RecordLength(std::string_view record);

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t used = 0;  // bytes of records, the end marker not counted
  };

  std::optional<std::string_view> RecordAt(const Position& at) const;

  size_t block_size_;
  std::vector<Block> blocks_;
  size_t count_ = 0;
  std::vector<char*> order_;  // sorted references, valid while sorted
  Comparator sorted_comparator_ = nullptr;
};

}  // namespace zam

#endif  // ZAM_AREAMGR_RECORD_STORE_H_
