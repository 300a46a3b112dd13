/*
 * Checks FileLink parsing and the link table's lookups against a fake host that captures the
 * screen output. The fixture defines the AKAs first, so that each statement parsed can be given
 * one at once. Most tests feed argument text to ParseFileLink, then read the stored records and
 * the error text; the growth test adds records directly. The last test checks the flag letters
 * without the fixture.
 */
#include "config/file_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

FidoAddress A(int16_t zone, int16_t net, int16_t node, int16_t point = 0) {
  return FidoAddress{zone, net, node, point};
}

// The AKAs are 2:200/1, the main address, then 1:1/10 and 2:200/2. Two of them share zone 2, so a
// test can tell the default AKA from one named outright.
class FileLinkTest : public ::testing::Test {
 protected:
  FileLinkTest() : scoped_(&host_) {
    config_.akas.Add(A(2, 200, 1));
    config_.akas.Add(A(1, 1, 10));
    config_.akas.Add(A(2, 200, 2));
  }
  const std::string& screen() const { return host_.stdout_text(); }

  // host_ is declared before scoped_, which is built from its address and must be destroyed first.
  FakeHost host_;
  ScopedHost scoped_;
  Config config_;
};

// Uses every part of the statement at once, with a quoted password and a quoted mask that contain
// blanks.
TEST_F(FileLinkTest, FullStatement) {
  ASSERT_TRUE(ParseFileLink(
      "2:200/500 \"pass word\" #2:200/2 *HT KC 120/AB3x NET.* \"MY *\"",
      &config_));
  ASSERT_EQ(config_.file_links.size(), 1u);
  const FileLinkRec& link = config_.file_links[0];
  EXPECT_EQ(link.address, A(2, 200, 500));
  EXPECT_EQ(link.password, "pass word");
  EXPECT_EQ(link.aka, A(2, 200, 2));
  // The three letters fall in separate parts of the byte: 0x18 | 0x02 | 0x40 = 0x5A.
  EXPECT_EQ(link.flags, kDirectionBoth | kFlavourHold | kSendNoTic);
  EXPECT_EQ(link.netmail_attributes, kMsgKillSent | kMsgCrash);
  EXPECT_EQ(link.level, 120);
  // The lower-case x of the statement sets the same key bit as X.
  EXPECT_EQ(link.keys, KeyBit('A') | KeyBit('B') | KeyBit('3') | KeyBit('X'));
  // The masks are kept in the reverse order of the statement.
  EXPECT_EQ(link.auto_link_masks, (std::vector<std::string>{"MY *", "NET.*"}));
  EXPECT_EQ(screen(), "");
}

TEST_F(FileLinkTest, AkaDefaultsToTheFirstOfTheLinksZone) {
  ASSERT_TRUE(ParseFileLink("2:200/500 pw I", &config_));
  ASSERT_TRUE(ParseFileLink("1:5/5 pw I", &config_));
  // No AKA is in zone 3, so this link falls back to the main address.
  ASSERT_TRUE(ParseFileLink("3:3/3 pw I", &config_));
  EXPECT_EQ(config_.file_links[0].aka, A(2, 200, 1));
  EXPECT_EQ(config_.file_links[1].aka, A(1, 1, 10));
  EXPECT_EQ(config_.file_links[2].aka, A(2, 200, 1));  // the main address
}

TEST_F(FileLinkTest, UndefinedAkaIsReportedAndDefaulted) {
  ASSERT_TRUE(ParseFileLink("1:5/5 pw #9:9/9 I", &config_));
  // The default follows the link's own zone, 1, and not that of the undefined AKA.
  EXPECT_EQ(config_.file_links[0].aka, A(1, 1, 10));
  // The password appears as asterisks, and the "!" that starts the log format is not part of the
  // screen text.
  EXPECT_EQ(screen(),
            "Cfg Error: undefined AKA in \"FileLink 1:5/5 "
            "******** #9:9/9 I\"\n");
}

TEST_F(FileLinkTest, RefusedStatementsDefineNothing) {
  const char* bad[] = {
      "",                       // no address
      "2:200/500",              // no password
      "2:200/500 pw",           // no flags
      "2:200/500 pw X",         // unknown flag letter
      "2:200/500 pw IH Z",      // unknown attribute letter
      "2:200/500 pw #2:200/1",  // AKA but no flags
  };
  for (const char* args : bad) {
    // Output accumulates, so it is cleared for each case; otherwise the prefix check would see the
    // first message again.
    host_.ClearOutput();
    EXPECT_FALSE(ParseFileLink(args, &config_)) << args;
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(screen().rfind("Cfg Error: \"FileLink ", 0), 0u) << screen();
    EXPECT_EQ(screen().find("pw"), std::string::npos) << screen();
  }
  EXPECT_TRUE(config_.file_links.empty());
}

TEST_F(FileLinkTest, AddressThatDoesNotParseLeavesZero) {
  // The address has no node part. The statement is still accepted, since only a missing address
  // word refuses it.
  ASSERT_TRUE(ParseFileLink("2:200 pw I", &config_));
  EXPECT_EQ(config_.file_links[0].address, A(0, 0, 0));
}

TEST_F(FileLinkTest, AttributeLettersNAndOAddNothing) {
  // "N" and "O" contribute 0, and the lower-case "d" sets the crash and hold bits together.
  ASSERT_TRUE(ParseFileLink("2:200/500 pw F NOd", &config_));
  EXPECT_EQ(config_.file_links[0].flags, kFlavourNormal);
  EXPECT_EQ(config_.file_links[0].netmail_attributes, kMsgDirect);
}

TEST_F(FileLinkTest, FindLinkGivesTheFirstOfEqualAddresses) {
  ASSERT_TRUE(ParseFileLink("2:200/500 first I", &config_));
  // The point differs from its node in the packed key, so it has an index slot of its own. The
  // third statement is stored as well, but the slot of 2:200/500 keeps the first link.
  ASSERT_TRUE(ParseFileLink("2:200/500.1 point I", &config_));
  ASSERT_TRUE(ParseFileLink("2:200/500 second I", &config_));
  const FileLinkRec* link = config_.file_links.FindLink(A(2, 200, 500));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->password, "first");
  EXPECT_EQ(config_.file_links.FindLink(A(2, 200, 500, 1))->password, "point");
  EXPECT_EQ(config_.file_links.FindLink(A(2, 200, 501)), nullptr);
}

TEST_F(FileLinkTest, FindLinkThroughGrowthOfTheTable) {
  // Addresses that differ only in one field, and in every field's sign.
  std::vector<FidoAddress> addresses;
  // Makes 800 addresses, with nets running down to -200, so that a negative field spilling into
  // its neighbours in the packed key would show up as a wrong lookup.
  for (int16_t i = 0; i < 200; ++i) {
    addresses.push_back(A(2, 5020, i));
    addresses.push_back(A(2, 5020, 1, i));
    addresses.push_back(A(i, 1, 1));
    addresses.push_back(A(2, static_cast<int16_t>(-i - 1), 1));
  }
  for (size_t i = 0; i < addresses.size(); ++i) {
    const FidoAddress& a = addresses[i];
    // 2:5020/1 comes up twice, once as a point address with point 0, so 799 links are stored. The
    // lookups made here also run between the growths of the index.
    if (config_.file_links.FindLink(a) != nullptr) continue;
    FileLinkRec link;
    link.address = a;
    link.password = "pw" + std::to_string(i);
    config_.file_links.Add(std::move(link));
  }
  // Looks up everything again after the last growth: the 513th link took the index to 2048 slots,
  // and entries placed earlier must have survived each rebuild.
  for (const FidoAddress& a : addresses) {
    const FileLinkRec* link = config_.file_links.FindLink(a);
    ASSERT_NE(link, nullptr) << FormatAddress(a);
    EXPECT_EQ(link->address, a);
  }
  // Neither address was added, though each of its fields occurs in some stored address; the probe
  // must end at an empty slot and give null.
  EXPECT_EQ(config_.file_links.FindLink(A(3, 5020, 1, 1)), nullptr);
  EXPECT_EQ(config_.file_links.FindLink(A(2, 5020, 200)), nullptr);
}

TEST_F(FileLinkTest, LinksKeepThePlaceTheAreaEntriesNameThemBy) {
  // Enough links for the index to grow several times.
  for (int i = 0; i < 300; ++i) {
    // With 300 links the index last doubles at the 257th (257 * 2 > 512), to 1024 slots.
    ASSERT_TRUE(
        ParseFileLink("2:5020/" + std::to_string(i) + " pw I", &config_));
  }
  for (uint32_t i = 0; i < 300; ++i) {
    const FileLinkRec* link =
        config_.file_links.FindLink(A(2, 5020, static_cast<int16_t>(i)));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->index, i);
    // An area's entry holds the link's place, not a pointer, so the index field, the entry and the
    // address lookup must all lead to the same record.
    const AreaLinkEntry entry{i, 0};
    EXPECT_EQ(&config_.file_links[entry], link);
  }
}

TEST(LinkFlagValue, EveryLetter) {
  EXPECT_EQ(LinkFlagValue('*'), kDirectionBoth);
  EXPECT_EQ(LinkFlagValue('i'), kDirectionIn);
  EXPECT_EQ(LinkFlagValue('O'), kDirectionOut);
  EXPECT_EQ(LinkFlagValue('n'), kFlavourNormal);
  EXPECT_EQ(LinkFlagValue('F'), kFlavourNormal);
  EXPECT_EQ(LinkFlagValue('h'), kFlavourHold);
  EXPECT_EQ(LinkFlagValue('C'), kFlavourCrash);
  EXPECT_EQ(LinkFlagValue('d'), kFlavourDirect);
  EXPECT_EQ(LinkFlagValue('S'), kSendWithTic);
  EXPECT_EQ(LinkFlagValue('t'), kSendNoTic);
  // Characters that are no flag letter give 0, which ParseFileLink takes as the reason to refuse a
  // statement.
  EXPECT_EQ(LinkFlagValue('X'), 0);
  EXPECT_EQ(LinkFlagValue('1'), 0);
}

}  // namespace
}  // namespace zam
