/*
 * Exercises RecordStore with blocks small enough that a few short records fill them. The helpers
 * build records with a valid length field, strip it off again and compare only the text after it.
 * The tests cover block changes, refused records, loss of the sort after Add, stable sorting and
 * writing in place.
 */
#include "areamgr/record_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zam {
namespace {

// A record: its length field, then `text`.
std::string Rec(const std::string& text) {
  // The length counts its own two bytes, low byte first: "abc" gives 5, 0 and then the text.
  const size_t n = text.size() + 2;
  return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)} +
         text;
}

std::string TextOf(std::string_view record) {
  return std::string(record.substr(2));
}

int ByText(std::string_view a, std::string_view b) {
  return a.substr(2).compare(b.substr(2));
}
int KeyToText(std::string_view key, std::string_view record) {
  return key.compare(record.substr(2));
}
// Only the first letter counts: records equal under it stay in storage order.
int ByFirstLetter(std::string_view a, std::string_view b) {
  // Index 2 is the first byte after the length field, so the text must not be empty.
  return a[2] - b[2];
}

std::vector<std::string> StorageOrder(const RecordStore& store) {
  std::vector<std::string> out;
  RecordStore::Position at;
  for (auto r = store.First(&at); r; r = store.Next(&at)) {
    out.push_back(TextOf(*r));
  }
  return out;
}

TEST(RecordStore, RecordsSpanBlocksInStorageOrder) {
  // 16-byte blocks: each 7-byte record with the end marker leaves room for
  // one more, so the five records take three blocks.
  RecordStore store(16);
  for (const char* t : {"eeeee", "ddddd", "aaaaa", "ccccc", "bbbbb"}) {
    ASSERT_TRUE(store.Add(Rec(t)));
  }
  EXPECT_EQ(store.Count(), 5u);
  EXPECT_EQ(
      StorageOrder(store),
      (std::vector<std::string>{"eeeee", "ddddd", "aaaaa", "ccccc", "bbbbb"}));
  store.Sort(ByText);
  std::vector<std::string> sorted;
  for (size_t i = 0; i < store.Count(); ++i)
    sorted.push_back(TextOf(store.At(i)));
  EXPECT_EQ(sorted, (std::vector<std::string>{"aaaaa", "bbbbb", "ccccc",
                                              "ddddd", "eeeee"}));
  EXPECT_EQ(store.Search("ccccc", KeyToText), 2u);
  EXPECT_EQ(store.Search("zzzzz", KeyToText), std::nullopt);
  RecordStore::Position at;
  ASSERT_TRUE(store.Find("ccccc", KeyToText, &at));
  // The first block holds "eeeee" and "ddddd", the second "aaaaa" and "ccccc".
  EXPECT_EQ(at.block, 1u);
}

TEST(RecordStore, RefusedRecordsAndSortDroppedByAdd) {
  RecordStore store(16);
  EXPECT_FALSE(store.Add(""));
  EXPECT_FALSE(store.Add("x"));
  EXPECT_FALSE(store.Add(Rec("123456789012345")));  // no room for the end
  std::string wrong_length = Rec("abc");
  // The record is 5 bytes long but now claims 9.
  wrong_length[0] = 9;
  EXPECT_FALSE(store.Add(wrong_length));
  EXPECT_TRUE(store.Add(Rec("123456789012")));  // 14 + 2 fits exactly
  EXPECT_EQ(store.Count(), 1u);
  // The record is stored, but Search finds nothing until Sort has run.
  EXPECT_EQ(store.Search("123456789012", KeyToText), std::nullopt);
  store.Sort(ByText);
  EXPECT_EQ(store.Search("123456789012", KeyToText), 0u);
  // This record goes into a second block, as the first is full; the sort is dropped all the same.
  ASSERT_TRUE(store.Add(Rec("x")));
  EXPECT_FALSE(store.sorted());
  EXPECT_EQ(store.Search("x", KeyToText), std::nullopt);
}

TEST(RecordStore, EqualRecordsKeepStorageOrderAndEmptyStoreIterates) {
  RecordStore empty(64);
  RecordStore::Position at;
  EXPECT_FALSE(empty.First(&at));
  empty.Sort(ByText);
  EXPECT_EQ(empty.Search("a", KeyToText), std::nullopt);

  RecordStore store(64);
  for (const char* t : {"b2", "a1", "b1", "a2", "b3"})
    ASSERT_TRUE(store.Add(Rec(t)));
  store.Sort(ByFirstLetter);
  std::vector<std::string> sorted;
  for (size_t i = 0; i < store.Count(); ++i)
    sorted.push_back(TextOf(store.At(i)));
  // Comparing the full text would put "b1" before "b2"; here "b2" stays first because it was added
  // first.
  EXPECT_EQ(sorted, (std::vector<std::string>{"a1", "a2", "b2", "b1", "b3"}));
  // Sorted position 0 is "a1", the second record stored, and byte 3 is its digit. The change shows
  // in storage order because the index points at the stored bytes.
  store.MutableAt(0)[3] = '9';
  EXPECT_EQ(StorageOrder(store)[1], "a9");
}

}  // namespace
}  // namespace zam
