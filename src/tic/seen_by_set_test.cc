/*
 * Checks that lookups find what was added whatever the order of Add and Contains calls, that large
 * address parts sort correctly, and that bad text or a full set adds nothing. Addresses go in as
 * text and are looked up in parsed form.
 */
#include "tic/seen_by_set.h"

#include <gtest/gtest.h>

#include <string>

namespace zam {
namespace {

FidoAddress A(int16_t zone, int16_t net, int16_t node, int16_t point = 0) {
  return FidoAddress{zone, net, node, point};
}

TEST(SeenBySetTest, FindsAddressesAddedInAnyOrder) {
  SeenBySet set;
  // Out of order on purpose, with a leading blank, a point and a domain among them; the lookups
  // below give only the numbers.
  for (const char* text : {" 2:5020/100", "1:1/1", "2:5020/1.5", "2:50/1",
                           "21:1/100@fsxnet", "3:1/1"}) {
    EXPECT_TRUE(set.Add(text)) << text;
  }
  EXPECT_TRUE(set.Contains(A(2, 5020, 100)));
  EXPECT_TRUE(set.Contains(A(2, 5020, 1, 5)));
  EXPECT_TRUE(set.Contains(A(21, 1, 100)));
  EXPECT_TRUE(set.Contains(A(1, 1, 1)));
  EXPECT_FALSE(set.Contains(A(2, 5020, 1)));  // the point differs
  EXPECT_FALSE(set.Contains(A(2, 5020, 101)));
  // An address added after a lookup is found too (the set sorts again).
  EXPECT_TRUE(set.Add("2:5020/101"));
  EXPECT_TRUE(set.Contains(A(2, 5020, 101)));
  EXPECT_TRUE(set.Contains(A(3, 1, 1)));
}

TEST(SeenBySetTest, ComparesPartsAsUnsignedNumbers) {
  // 40000 does not fit a signed 16-bit part; sorted as signed, the
  // bisection would miss entries around it.
  SeenBySet set;
  // As signed 16-bit values 40000 is -25536 and 65535 is -1, so both would sort before 1.
  for (const char* text : {"2:40000/1", "2:1/1", "2:30000/1", "2:65535/9"}) {
    ASSERT_TRUE(set.Add(text));
  }
  for (const char* text : {"2:40000/1", "2:1/1", "2:30000/1", "2:65535/9"}) {
    FidoAddress a;
    // Parsed rather than built with A(), whose int16_t parameters cannot take 40000 as it is.
    ASSERT_GE(ParseAddress(text, &a), 0);
    EXPECT_TRUE(set.Contains(a)) << text;
  }
}

TEST(SeenBySetTest, IgnoresTextThatIsNoAddress) {
  SeenBySet set;
  EXPECT_FALSE(set.Add(""));
  EXPECT_FALSE(set.Add("2:5020"));
  EXPECT_FALSE(set.Add("fidonet"));
  EXPECT_EQ(set.size(), 0u);
}

TEST(SeenBySetTest, HoldsAtMost500Addresses) {
  SeenBySet set;
  for (int i = 1; i <= 500; ++i) {
    ASSERT_TRUE(set.Add("2:5020/" + std::to_string(i)));
  }
  EXPECT_FALSE(set.Add("2:5020/501"));
  EXPECT_EQ(set.size(), 500u);
  EXPECT_TRUE(set.Contains(A(2, 5020, 500)));
  EXPECT_FALSE(set.Contains(A(2, 5020, 501)));
  // Clearing also makes room again: the address refused above is now accepted.
  set.Clear();
  EXPECT_FALSE(set.Contains(A(2, 5020, 1)));
  EXPECT_TRUE(set.Add("2:5020/501"));
}

}  // namespace
}  // namespace zam
