#include "config/blank_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zam {
namespace {

// The words of `text` as BlankMap finds them, each as (start, size).
std::vector<std::pair<size_t, size_t>> MappedWords(BlankMap* map,
                                                   std::string_view text) {
  map->Map(text);
  std::vector<std::pair<size_t, size_t>> words;
  size_t start;
  size_t end;
  for (size_t next = 0; map->NextWord(next, &start, &end); next = end) {
    words.emplace_back(start, end - start);
  }
  return words;
}

// The same, by looking at every character.
std::vector<std::pair<size_t, size_t>> PlainWords(std::string_view text) {
  std::vector<std::pair<size_t, size_t>> words;
  size_t i = 0;
  while (true) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size()) return words;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    words.emplace_back(start, i - start);
  }
}

TEST(BlankMapTest, FindsTheWordsOfEveryShapeOfText) {
  const std::string w63(63, 'x');
  const std::string w64(64, 'y');
  const std::string w200(200, 'z');
  const std::vector<std::string> texts = {
      "",
      " ",
      "\t\t",
      "a",
      " a ",
      "a\tb  c\t \td",
      std::string("nul\0inside word", 15),
      // Words and blanks on either side of the 64-character marks.
      w63 + " b",
      w64 + " b",
      " " + w63 + "\tb",
      w63 + "ab cd",
      std::string(64, ' ') + "a",
      std::string(127, ' ') + "ab",
      w200 + " " + w64 + " end",
      std::string(511, 'q'),
      // Characters that look like blanks to a sloppy test.
      "\x80\xA0\xFF \x20\x09\x0B\x0C\x0D\n",
  };
  BlankMap map;
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(MappedWords(&map, text), PlainWords(text));
  }
  // A short text after a long one: nothing of the long one is found.
  EXPECT_EQ(MappedWords(&map, w200 + " " + w200 + " x"),
            PlainWords(w200 + " " + w200 + " x"));
  EXPECT_EQ(MappedWords(&map, "a b"), PlainWords("a b"));
  EXPECT_TRUE(MappedWords(&map, "").empty());
}

TEST(BlankMapTest, CopyIsFollowedByBlanks) {
  BlankMap map;
  map.Map(std::string(300, 'x'));
  map.Map("ab");
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(std::string(map.text(), 2), "ab");
  // A word's bytes are read sixteen at a time past its end.
  EXPECT_EQ(std::string(map.text() + 2, BlankMap::kPadding),
            std::string(BlankMap::kPadding, ' '));
}

}  // namespace
}  // namespace zam
