/*
 * Checks pattern matching, tag matching, text search and case-blind ordering with short literal
 * strings. The functions keep no state, so the cases are independent and their order does not
 * matter. The wildcard table also pins the results that differ from a backtracking matcher, and a
 * change to WildMatch must keep them.
 */
#include "core/wild_match.h"

#include <gtest/gtest.h>

namespace zam {
namespace {

TEST(WildMatchTest, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"FILES.*", "FILES.BBS", true},
      {"FILES.*", "files.bbs", true},
      {"files.bbs", "FILES.BBS", true},
      {"*.BBS", "FILES.BBS.OLD", false},
      {"*.*", "README", true},
      {"*.*", "A.B", true},
      {"*", "ANYTHING.AT.ALL", true},
      {"NAME.*", "NAME", true},
      {"NAME*", "NAME", true},
      {"*.ZIP", "A.ZIP", true},
      {"*.ZIP", "A.B.ZIP", false},
      {"?.ZIP", "A.ZIP", true},
      {"?.ZIP", "AB.ZIP", false},
      {"??", "A", true},
      {"A?C", "ABC", true},
      {"A?C", "AC", false},
      {"*?B", "XAB", true},
      {"*?B", "B", false},   // the "?" after the star takes the "B"
      {"*S", "SOS", false},  // the star stops at the first "S"
      {"NODE*", "NODEDIFF", true},
      {"NODE*", "NOD", false},
      {"FIDO*", "FIDONEWS", true},
      {"*NEWS", "NEWSNEWS", false},
      {"*EWS", "FIDONEWS", true},
      {"", "", true},
      {"", "A", false},
      {"A", "", false},
      {".", "", true},
      {"ABC", "ABCD", false},
      {"ABCD", "ABC", false},
      {"abc", "ABC", true},
      {"*.tic", "0001ABCD.TIC", true},
  };
  for (const Case& c : cases) {
    // Names the failing row, since all rows share one EXPECT_EQ.
    SCOPED_TRACE(std::string(c.pattern) + " vs " + c.name);
    EXPECT_EQ(WildMatch(c.pattern, c.name), c.match);
  }
}

// With WildMatch alone "*" would take "<THRU>" too. The '<' test looks at the name, not at the
// pattern.
TEST(TagMatchTest, SpecialNamesMatchOnlyWhole) {
  EXPECT_FALSE(TagMatch("<THRU>", "*"));
  EXPECT_FALSE(TagMatch("<THRU>", "<THR?>"));
  EXPECT_TRUE(TagMatch("<THRU>", "<thru>"));
  EXPECT_TRUE(TagMatch("<BAD>", "<BAD>"));
  EXPECT_TRUE(TagMatch("FIDONEWS", "FIDO*"));
  EXPECT_TRUE(TagMatch("fidonews", "*"));
  EXPECT_FALSE(TagMatch("NODEDIFF", "FIDO*"));
}

TEST(FindTextTest, CaseInsensitiveFirstOccurrence) {
  EXPECT_EQ(FindText("File_Id.Diz", "file_id"), 0u);
  EXPECT_EQ(FindText("xxABab", "ab"), 2u);
  EXPECT_EQ(FindText("abc", "abcd"), std::string_view::npos);
  EXPECT_EQ(FindText("abc", ""), std::string_view::npos);
  EXPECT_EQ(FindText("", "a"), std::string_view::npos);
  // A match that ends exactly at the end of the text must still be found.
  EXPECT_EQ(FindText("abc", "C"), 2u);
}

TEST(NoCaseTest, EqualityAndOrder) {
  EXPECT_TRUE(EqualsNoCase("Files.Bbs", "FILES.BBS"));
  EXPECT_FALSE(EqualsNoCase("FILES.BBS", "FILES.BB"));
  EXPECT_EQ(CompareNoCase("abc", "ABC"), 0);
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  EXPECT_GT(CompareNoCase("abcd", "ABC"), 0);
  // Bytes above 0x7F order after ASCII and are not folded.
  EXPECT_LT(CompareNoCase("Z", "\x8e"), 0);
  // These two bytes differ and lie outside a-z, so they stay different.
  EXPECT_FALSE(EqualsNoCase("\x84", "\x8e"));
}

}  // namespace
}  // namespace zam
