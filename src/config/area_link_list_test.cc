#include "config/area_link_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/file_link.h"

namespace zam {
namespace {

std::vector<FileLinkRec*> Links(const AreaLinkList& list) {
  std::vector<FileLinkRec*> out;
  for (const AreaLinkEntry& e : list) out.push_back(e.link);
  return out;
}

// Lists side by side in one pool: changing one (which copies it out of the
// pool first) leaves its neighbours as they were, and copies own their
// entries.
TEST(AreaLinkListTest, ChangesToAPooledListLeaveItsNeighboursAlone) {
  FileLinkRec l[5];
  const AreaLinkEntry first[] = {{&l[0], 1}, {&l[1], 2}};
  const AreaLinkEntry second[] = {{&l[2], 3}, {&l[3], 4}};
  struct Change {
    const char* name;
    void (*apply)(AreaLinkList*, FileLinkRec*);
    std::vector<int> want;  // indexes into l
  };
  const Change changes[] = {
      {"push_back",
       [](AreaLinkList* list, FileLinkRec* x) {
         list->push_back(AreaLinkEntry{x, 0});
       },
       {0, 1, 4}},
      {"insert at the front",
       [](AreaLinkList* list, FileLinkRec* x) {
         list->insert(list->begin(), AreaLinkEntry{x, 0});
       },
       {4, 0, 1}},
      {"insert in the middle",
       [](AreaLinkList* list, FileLinkRec* x) {
         list->insert(list->begin() + 1, AreaLinkEntry{x, 0});
       },
       {0, 4, 1}},
      {"erase",
       [](AreaLinkList* list, FileLinkRec*) { list->erase(list->begin()); },
       {1}},
      {"clear", [](AreaLinkList* list, FileLinkRec*) { list->clear(); }, {}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    AreaLinkPool pool;
    AreaLinkList a = pool.Store(first, 2);
    AreaLinkList b = pool.Store(second, 2);
    const AreaLinkList copy = a;
    change.apply(&a, &l[4]);
    std::vector<FileLinkRec*> want;
    for (int i : change.want) want.push_back(&l[i]);
    EXPECT_EQ(Links(a), want);
    EXPECT_EQ(Links(b), (std::vector<FileLinkRec*>{&l[2], &l[3]}));
    EXPECT_EQ(b[1].flags, 4);
    EXPECT_EQ(Links(copy), (std::vector<FileLinkRec*>{&l[0], &l[1]}));
    // Grown one by one after the change, the list keeps its entries.
    for (int i = 0; i < 40; ++i) a.push_back(AreaLinkEntry{&l[i % 5], 0});
    EXPECT_EQ(a.size(), want.size() + 40);
    EXPECT_EQ(a[a.size() - 1].link, &l[39 % 5]);
  }
}

// Lists larger than a pool block and many small ones: every list keeps its
// own entries.
TEST(AreaLinkListTest, PoolHoldsListsOfAnySize) {
  FileLinkRec l[3];
  AreaLinkPool pool;
  std::vector<AreaLinkList> lists;
  std::vector<AreaLinkEntry> entries;
  for (size_t n = 0; n < 3000; n += 7) {
    entries.assign(n, AreaLinkEntry{&l[n % 3], static_cast<uint8_t>(n)});
    lists.push_back(pool.Store(entries.data(), entries.size()));
  }
  size_t n = 0;
  for (const AreaLinkList& list : lists) {
    ASSERT_EQ(list.size(), n);
    for (const AreaLinkEntry& e : list) {
      ASSERT_EQ(e.link, &l[n % 3]);
      ASSERT_EQ(e.flags, static_cast<uint8_t>(n));
    }
    n += 7;
  }
}

}  // namespace
}  // namespace zam
