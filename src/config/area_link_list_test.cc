#include "config/area_link_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zam {
namespace {

// The FileLinks of the entries, by their place in the FileLink table.
std::vector<uint32_t> Links(const AreaLinkList& list) {
  std::vector<uint32_t> out;
  for (const AreaLinkEntry& e : list) out.push_back(e.link);
  return out;
}

// Lists side by side in one pool: changing one (which copies it out of the
// pool first) leaves its neighbours as they were, and copies own their
// entries.
TEST(AreaLinkListTest, ChangesToAPooledListLeaveItsNeighboursAlone) {
  const AreaLinkEntry first[] = {{0, 1}, {1, 2}};
  const AreaLinkEntry second[] = {{2, 3}, {3, 4}};
  struct Change {
    const char* name;
    void (*apply)(AreaLinkList*, uint32_t);
    std::vector<uint32_t> want;
  };
  const Change changes[] = {
      {"push_back",
       [](AreaLinkList* list, uint32_t x) {
         list->push_back(AreaLinkEntry{x, 0});
       },
       {0, 1, 4}},
      {"insert at the front",
       [](AreaLinkList* list, uint32_t x) {
         list->insert(list->begin(), AreaLinkEntry{x, 0});
       },
       {4, 0, 1}},
      {"insert in the middle",
       [](AreaLinkList* list, uint32_t x) {
         list->insert(list->begin() + 1, AreaLinkEntry{x, 0});
       },
       {0, 4, 1}},
      {"erase",
       [](AreaLinkList* list, uint32_t) { list->erase(list->begin()); },
       {1}},
      {"clear", [](AreaLinkList* list, uint32_t) { list->clear(); }, {}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    AreaLinkPool pool;
    AreaLinkList a = pool.Store(first, 2);
    AreaLinkList b = pool.Store(second, 2);
    const AreaLinkList copy = a;
    change.apply(&a, 4);
    EXPECT_EQ(Links(a), change.want);
    EXPECT_EQ(Links(b), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(b[1].flags, 4u);
    EXPECT_EQ(Links(copy), (std::vector<uint32_t>{0, 1}));
    // Grown one by one after the change, the list keeps its entries.
    for (uint32_t i = 0; i < 40; ++i) a.push_back(AreaLinkEntry{i % 5, 0});
    EXPECT_EQ(a.size(), change.want.size() + 40);
    EXPECT_EQ(a[a.size() - 1].link, 39u % 5);
  }
}

// Lists larger than a pool block and many small ones: every list keeps its
// own entries.
TEST(AreaLinkListTest, PoolHoldsListsOfAnySize) {
  AreaLinkPool pool;
  std::vector<AreaLinkList> lists;
  std::vector<AreaLinkEntry> entries;
  for (size_t n = 0; n < 3000; n += 7) {
    // The largest place an entry can name, and the flags of every bit.
    entries.assign(
        n, AreaLinkEntry{static_cast<uint32_t>(kMaxFileLinks - 1 - n % 3),
                         static_cast<uint8_t>(n)});
    lists.push_back(pool.Store(entries.data(), entries.size()));
  }
  size_t n = 0;
  for (const AreaLinkList& list : lists) {
    ASSERT_EQ(list.size(), n);
    for (const AreaLinkEntry& e : list) {
      ASSERT_EQ(e.link, kMaxFileLinks - 1 - n % 3);
      ASSERT_EQ(e.flags, static_cast<uint8_t>(n));
    }
    n += 7;
  }
}

// Lists written in place: room reserved for more entries than are kept,
// some of it left unused, some reservations dropped, blocks changing in
// between; every list keeps its entries and nothing written later into
// reserved room reaches a list.
TEST(AreaLinkListTest, ListsWrittenIntoReservedRoom) {
  AreaLinkPool pool;
  std::vector<AreaLinkList> lists;
  std::vector<size_t> sizes;
  for (size_t n = 0; n < 600; ++n) {
    const size_t room = (n * 37) % 300 + 1;
    const size_t kept = n % 4 == 3 ? 0 : (n * 13) % (room + 1);
    AreaLinkEntry* entries = pool.Reserve(room);
    for (size_t i = 0; i < room; ++i) {
      entries[i] =
          AreaLinkEntry{static_cast<uint32_t>(n), static_cast<uint8_t>(i)};
    }
    if (n % 5 == 4) continue;  // dropped: the next list takes its room
    lists.push_back(pool.Commit(kept));
    sizes.push_back(n);
  }
  for (size_t k = 0; k < lists.size(); ++k) {
    const size_t n = sizes[k];
    const size_t room = (n * 37) % 300 + 1;
    const size_t kept = n % 4 == 3 ? 0 : (n * 13) % (room + 1);
    ASSERT_EQ(lists[k].size(), kept) << n;
    for (size_t i = 0; i < kept; ++i) {
      ASSERT_EQ(lists[k][i].link, n) << n;
      ASSERT_EQ(lists[k][i].flags, static_cast<uint8_t>(i)) << n;
    }
  }
}

}  // namespace
}  // namespace zam
