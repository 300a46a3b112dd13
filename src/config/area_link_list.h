// The links of one file area, and the pool the areas read from the
// configuration keep them in.
//
// A configuration of many areas holds hundreds of thousands of link
// entries: a block of its own for every area would cost an allocation per
// area to build and another to free. The areas read from the configuration
// share the blocks of an AreaLinkPool; an area whose list is changed later
// (FileFix, automatic area creation) copies its list into storage of its
// own first.
#ifndef ZAM_CONFIG_AREA_LINK_LIST_H_
#define ZAM_CONFIG_AREA_LINK_LIST_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace zam {

// One link of an area: the FileLink by its place in the FileLink table
// (FileLinkRec::index; the table never renumbers its links), and the
// link's parts of its own. `flags` has the layout of the FileLink flags; a
// zero part is taken from the FileLink. Four bytes: a large configuration
// holds hundreds of thousands of entries.
struct AreaLinkEntry {
  uint32_t link : 24 = 0;
  uint32_t flags : 8 = 0;
};
static_assert(sizeof(AreaLinkEntry) == 4);

// The most FileLinks the entries can name.
inline constexpr size_t kMaxFileLinks = size_t{1} << 24;

// The link entries of an area, in statement order: a sequence with the
// parts of std::vector its users need. It either owns its storage or
// borrows a span of an AreaLinkPool (FromPool); a borrowed list must not
// outlive its pool, and copies itself into storage of its own before it
// changes. Copies own their storage.
class AreaLinkList {
 public:
  using value_type = AreaLinkEntry;
  using iterator = AreaLinkEntry*;
  using const_iterator = const AreaLinkEntry*;

  AreaLinkList() = default;
  AreaLinkList(std::initializer_list<AreaLinkEntry> entries);
  // Implicit, so that a vector of entries can be assigned to an area.
  AreaLinkList(const std::vector<AreaLinkEntry>& entries);
  AreaLinkList(const AreaLinkList& other);
  AreaLinkList(AreaLinkList&& other) noexcept;
  AreaLinkList& operator=(const AreaLinkList& other);
  AreaLinkList& operator=(AreaLinkList&& other) noexcept;
  ~AreaLinkList() { Release(); }

  // A list borrowing `size` entries at `data` (storage of a pool).
  static AreaLinkList FromPool(AreaLinkEntry* data, size_t size);

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  AreaLinkEntry* data() { return data_; }
  const AreaLinkEntry* data() const { return data_; }
  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }
  AreaLinkEntry& operator[](size_t i) { return data_[i]; }
  const AreaLinkEntry& operator[](size_t i) const { return data_[i]; }

  void push_back(const AreaLinkEntry& entry);
  // Inserts `entry` before `pos`; returns where it now is.
  iterator insert(const_iterator pos, const AreaLinkEntry& entry);
  // Removes the entry at `pos`; returns the entry after it.
  iterator erase(const_iterator pos);
  void clear();

 private:
  // Makes the list own storage for at least `capacity` entries.
  void Own(size_t capacity);
  void Release();

  AreaLinkEntry* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;  // 0 with entries: borrowed from a pool
};

// Blocks of link entries for many lists, freed together with the pool.
// Spans keep their address while the pool lives (also when it is moved).
class AreaLinkPool {
 public:
  // A list holding a copy of the `size` entries at `entries`, in the pool.
  AreaLinkList Store(const AreaLinkEntry* entries, size_t size);
  // Room for up to `size` entries at the end of the pool, where a list
  // about to be stored is written before Commit; valid until the next
  // Reserve or Store. Entries written there that are not committed are
  // overwritten later.
  AreaLinkEntry* Reserve(size_t size);
  // A list of the first `size` entries of the room the last Reserve gave
  // (at most the size reserved).
  AreaLinkList Commit(size_t size);

 private:
  struct FreeBlock {
    void operator()(AreaLinkEntry* block) const { ::operator delete(block); }
  };
  // Raw storage: the entries of a block are written when they are stored,
  // so that the unused end of the last block is never touched.
  std::vector<std::unique_ptr<AreaLinkEntry, FreeBlock>> blocks_;
  size_t block_size_ = 0;  // of the last block
  size_t used_ = 0;        // in the last block
};

}  // namespace zam

#endif  // ZAM_CONFIG_AREA_LINK_LIST_H_
