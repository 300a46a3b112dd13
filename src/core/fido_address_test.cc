/*
 * Checks the text forms of addresses through tables of input and expected result: strict parsing
 * with its consumed count, relative parsing against a previous address, the written forms and the
 * sort order. Both relative parsers run on the same rows, and the relative formatter's output is
 * fed back to the parser, which holds reader and writer to one grammar. Numbers above 32767 recur
 * throughout, because they are stored negative yet must be read and ordered as unsigned.
 */
#include "core/fido_address.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zam {
namespace {

// Takes int and casts, since brace initialisation rejects narrowing a variable int to int16_t.
// Rows give numbers as they are stored, so node 40000 is written as -25536 (40000 - 65536).
FidoAddress A(int zone, int net, int node, int point = 0) {
  return FidoAddress{static_cast<int16_t>(zone), static_cast<int16_t>(net),
                     static_cast<int16_t>(node), static_cast<int16_t>(point)};
}

struct ParseCase {
  const char* text;
  int consumed;  // -1: must fail
  // Not compared in rows that must fail, which leave it at its default.
  FidoAddress want;
};

TEST(FidoAddressParseTest, StrictForms) {
  // The count includes leading blanks and stops before the terminator: two blanks and nine
  // characters give 11, while "2:200/504@fidonet" gives 9. Node 65541 keeps its low 16 bits, 65541
  // - 65536 = 5.
  const ParseCase cases[] = {
      {"2:200/504", 9, A(2, 200, 504)},
      {"2:200/504.1", 11, A(2, 200, 504, 1)},
      {"  2:200/504", 11, A(2, 200, 504)},
      {"\t2:200/504.1 rest", 12, A(2, 200, 504, 1)},
      {"2:200/504@fidonet", 9, A(2, 200, 504)},
      {"2:200/504\n", 9, A(2, 200, 504)},
      {"2:200/504\r\n", 9, A(2, 200, 504)},
      {"2:200/40000", 11, A(2, 200, -25536)},
      {"2:200/65541", 11, A(2, 200, 5)},
      {"0:0/0.0", 7, A(0, 0, 0)},
      {"2:200", -1, {}},
      {"200/504", -1, {}},
      {"2:200/504x", -1, {}},
      {"2:200/.1", -1, {}},
      {"2:-1/3", -1, {}},
      {"-2:1/3", -1, {}},
      {"2:200/504.", -1, {}},
      {"2:200/504.1.2", -1, {}},
      {"2/200:504", -1, {}},
      {"", -1, {}},
      {"   ", -1, {}},
      {":200/504", -1, {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    // An address that no row expects, so a parser that stores some parts before it fails is caught
    // by the comparison below.
    const FidoAddress sentinel = A(9, 9, 9, 9);
    FidoAddress got = sentinel;
    int n = ParseAddress(c.text, &got);
    EXPECT_EQ(n, c.consumed);
    EXPECT_EQ(got, c.consumed < 0 ? sentinel : c.want);
  }
}

TEST(FidoAddressParseTest, AdvanceMovesPastTheAddressOnly) {
  // One blank plus the eleven characters of "2:200/504.1" make 12. The '@' must stay in the view,
  // for the caller to read the domain.
  std::string_view text = " 2:200/504.1@fidonet 1:1/1";
  FidoAddress a;
  ASSERT_EQ(ParseAddressAdvance(&text, &a), 12);
  EXPECT_EQ(text, "@fidonet 1:1/1");

  // The error comes only at the node, after zone and net were read, so this shows that the view
  // does not move on partial success.
  std::string_view bad = "2:200/x";
  EXPECT_EQ(ParseAddressAdvance(&bad, &a), -1);
  EXPECT_EQ(bad, "2:200/x");
}

TEST(FidoAddressParseTest, TextNeedNotBeTerminated) {
  // A view into a longer buffer ends the address at the view's end.
  std::string buffer = "2:200/5041";
  FidoAddress a;
  // The nine characters end inside "5041". A parser that read past the view would find node 5041
  // and a count of 10.
  EXPECT_EQ(ParseAddress(std::string_view(buffer).substr(0, 9), &a), 9);
  EXPECT_EQ(a, A(2, 200, 504));
}

TEST(FidoAddressRelativeTest, FillsLeftOutParts) {
  // The node is inherited only when its place is empty and a point follows, as in ".1", "201/.5"
  // and "5:.3"; otherwise a node without digits reads as 0, as in "3:", "x.3" and "". The point is
  // never inherited: "504" after 2:200/500.7 gives point 0. Large numbers wrap: 1234567 leaves
  // 54919 in 16 bits, stored as -10617.
  struct Case {
    const char* text;
    FidoAddress previous;
    FidoAddress want;
  } cases[] = {
      {"504", A(2, 200, 500), A(2, 200, 504)},
      {".1", A(2, 200, 500), A(2, 200, 500, 1)},
      {"201/1", A(2, 200, 500), A(2, 201, 1)},
      {"1:2/3.4", A(2, 200, 500), A(1, 2, 3, 4)},
      {"504", A(2, 200, 500, 7), A(2, 200, 504)},
      {"504.3", A(2, 200, 500, 7), A(2, 200, 504, 3)},
      {"201/.5", A(2, 200, 500), A(2, 201, 500, 5)},
      {"3:", A(2, 200, 500), A(3, 200, 0)},
      {"40000", A(2, 200, 500), A(2, 200, -25536)},
      {"1234567", A(2, 200, 500), A(2, 200, -10617)},
      // Only the first ':' before any '/' or '.' ends a zone, only the
      // first '/' before the '.' a net; other characters end their part's
      // digits.
      {"5/6:7", A(2, 200, 500), A(2, 5, 6)},
      {"1:2:3/4", A(2, 200, 500), A(1, 2, 4)},
      {"7/8/9", A(2, 200, 500), A(2, 7, 8)},
      {"12x3/4", A(2, 200, 500), A(2, 12, 4)},
      {"x", A(2, 200, 500), A(2, 200, 0)},
      {"", A(2, 200, 500, 3), A(2, 200, 0)},
      {"504.1.2", A(2, 200, 500), A(2, 200, 504, 1)},
      {"504.1:2/3", A(2, 200, 500), A(2, 200, 504, 1)},
      {"5:.3", A(2, 200, 500), A(5, 200, 500, 3)},
      {"x.3", A(2, 200, 500), A(2, 200, 0, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseRelativeAddress(c.text, c.previous), c.want);
    // The word form reads the same up to a blank and says where it ended.
    const std::string line = std::string(c.text) + " 9";
    FidoAddress word;
    const char* end = ParseRelativeAddressWord(
        line.data(), line.data() + line.size(), c.previous, &word);
    EXPECT_EQ(word, c.want);
    // The returned pointer lies inside `line`, so the difference is an offset. It equals the
    // word's length, which means the blank is not consumed; for the empty text it is 0.
    EXPECT_EQ(end - line.data(), static_cast<ptrdiff_t>(strlen(c.text)));
  }
}

TEST(FidoAddressFormatTest, FullAndShort) {
  EXPECT_EQ(FormatAddress(A(2, 200, 504)), "2:200/504.0");
  EXPECT_EQ(FormatAddressShort(A(2, 200, 504)), "2:200/504");
  EXPECT_EQ(FormatAddress(A(2, 200, 504, 1)), "2:200/504.1");
  EXPECT_EQ(FormatAddressShort(A(2, 200, 504, 1)), "2:200/504.1");
  FidoAddress big;
  ASSERT_GT(ParseAddress("2:200/40000", &big), 0);
  // The short form prints the stored signed value, so this text cannot go back through
  // ParseAddress, which takes no signs.
  EXPECT_EQ(FormatAddressShort(big), "2:200/-25536");
  EXPECT_EQ(FormatAddress(A(-1, -1, -1, -1)), "-1:-1/-1.-1");
  // The ends of the 16-bit range, as "%hd" writes them.
  EXPECT_EQ(FormatAddress(A(-32768, 32767, 0, 10)), "-32768:32767/0.10");
}

TEST(FidoAddressFormatTest, RelativeFormIsShortestAndRoundTrips) {
  const FidoAddress target = A(2, 200, 504, 1);
  const FidoAddress same_node = A(2, 200, 504);
  const FidoAddress other_node = A(2, 200, 500);
  const FidoAddress other_net = A(2, 201, 504);
  const FidoAddress other_zone = A(1, 200, 504);
  // Each previous address here differs from the target at one level, and the text must start at
  // that level.
  EXPECT_EQ(FormatRelativeAddress(target, &same_node), ".1");
  EXPECT_EQ(FormatRelativeAddress(target, &other_node), "504.1");
  EXPECT_EQ(FormatRelativeAddress(target, &other_net), "200/504.1");
  EXPECT_EQ(FormatRelativeAddress(target, &other_zone), "2:200/504.1");
  EXPECT_EQ(FormatRelativeAddress(target, nullptr), "2:200/504.1");
  // Going from a point to its own node still needs the node number, because a missing point means
  // 0 and an empty text would read as node 0. The same holds for two equal addresses in the next
  // check.
  EXPECT_EQ(FormatRelativeAddress(same_node, &target), "504");
  EXPECT_EQ(FormatRelativeAddress(same_node, &same_node), "504");

  // Every pair of a small set comes back unchanged, including numbers that
  // are stored negative.
  const FidoAddress set[] = {
      A(2, 200, 504), A(2, 200, 504, 1), A(2, 200, 500, 7), A(2, 201, 1),
      A(1, 2, 3, 4),  A(2, 200, -25536), A(2, -1, 5, -2),   A(0, 0, 0)};
  // All 64 ordered pairs are tried, equal ones included. Net -1 must be written as 65535 for the
  // parser to bring it back.
  for (const FidoAddress& prev : set) {
    for (const FidoAddress& a : set) {
      std::string text = FormatRelativeAddress(a, &prev);
      SCOPED_TRACE(FormatAddress(prev) + " -> " + text);
      EXPECT_EQ(ParseRelativeAddress(text, prev), a);
    }
    // With no previous address the text must be complete; parsing it against 9:9/9.9 would expose
    // a part left out.
    EXPECT_EQ(ParseRelativeAddress(FormatRelativeAddress(prev, nullptr),
                                   A(9, 9, 9, 9)),
              prev);
  }
}

TEST(FidoAddressOrderTest, UnsignedFieldOrder) {
  EXPECT_TRUE(AddressLess(A(2, 200, 504), A(2, 200, 504, 1)));
  EXPECT_TRUE(AddressLess(A(1, 999, 999), A(2, 1, 1)));
  // Node -25536 counts as 40000 here. A signed comparison would put it before 504.
  EXPECT_TRUE(AddressLess(A(2, 200, 504), A(2, 200, -25536)));
  // Equal addresses must compare false both ways, as the standard sorting algorithms and ordered
  // containers require.
  EXPECT_FALSE(AddressLess(A(2, 200, 504), A(2, 200, 504)));
  EXPECT_FALSE(AddressLess(A(2, 201, 1), A(2, 200, 999)));
}

}  // namespace
}  // namespace zam
