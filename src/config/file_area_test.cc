#include "config/file_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "config/link_word_memo.h"
#include "config/tag_fwd.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

FidoAddress A(int16_t zone, int16_t net, int16_t node, int16_t point = 0) {
  return FidoAddress{zone, net, node, point};
}

// The links of the examples: 2:200/500, 2:200/504, 2:200/504.1, 1:1/1 and
// 2:200/505, with the main address 2:200/1.
class FileAreaTest : public ::testing::Test {
 protected:
  FileAreaTest() : scoped_(&host_) {
    config_.akas.Add(A(2, 200, 1));
    config_.akas.Add(A(1, 1, 100));
    for (const char* args :
         {"2:200/500 pw O", "2:200/504 pw I", "2:200/504.1 pw H", "1:1/1 pw *",
          "2:200/505 pw S", "2:5/5 pw F"}) {
      EXPECT_TRUE(ParseFileLink(args, &config_));
    }
    host_.ClearOutput();
  }
  const std::string& screen() const { return host_.stdout_text(); }
  const FileAreaRec& Area(size_t i) { return config_.file_areas[i]; }
  std::vector<FidoAddress> LinkAddresses(const FileAreaRec& area) {
    std::vector<FidoAddress> out;
    for (const AreaLinkEntry& e : area.links)
      out.push_back(config_.file_links[e].address);
    return out;
  }

  FakeHost host_;
  ScopedHost scoped_;
  Config config_;
};

TEST_F(FileAreaTest, RelativeLinkList) {
  ASSERT_TRUE(ParseFileArea("NODEDIFF C:\\FILES\\NODEDIFF * 500 O504 .1 H1:1/1",
                            &config_));
  const FileAreaRec& area = Area(0);
  EXPECT_EQ(area.tag, "NODEDIFF");
  EXPECT_EQ(area.path, "C:\\FILES\\NODEDIFF\\");
  EXPECT_EQ(area.flags, kDirectionBoth);
  EXPECT_FALSE(area.aka.has_value());
  EXPECT_EQ(LinkAddresses(area),
            (std::vector<FidoAddress>{A(2, 200, 500), A(2, 200, 504),
                                      A(2, 200, 504, 1), A(1, 1, 1)}));
  EXPECT_EQ(area.links[0].flags, 0);
  EXPECT_EQ(area.links[1].flags, kDirectionOut);
  EXPECT_EQ(area.links[3].flags, kFlavourHold);
  EXPECT_EQ(screen(), "");
}

TEST_F(FileAreaTest, PointIsNotInheritedAndAkaStartsTheList) {
  // After 2:200/504.1 the word 505 names 2:200/505.0; the list starts at the
  // area's AKA (1:1/100), so 1 names 1:1/1.
  ASSERT_TRUE(ParseFileArea("A C:\\A I 2:200/504.1 505", &config_));
  EXPECT_EQ(LinkAddresses(Area(0)),
            (std::vector<FidoAddress>{A(2, 200, 504, 1), A(2, 200, 505)}));
  ASSERT_TRUE(ParseFileArea("B C:\\B I #1:1/100 1", &config_));
  EXPECT_EQ(Area(1).aka, A(1, 1, 100));
  EXPECT_EQ(LinkAddresses(Area(1)), (std::vector<FidoAddress>{A(1, 1, 1)}));
}

TEST_F(FileAreaTest, LinkWordIsCutLikeAnyWord) {
  // Only the first 255 characters of a word count: "O", zeros and 504,
  // then digits beyond the cut that would name another node.
  const std::string word = "O" + std::string(251, '0') + "504" + "999";
  ASSERT_TRUE(ParseFileArea("A C:\\A I " + word + " .1", &config_));
  EXPECT_EQ(LinkAddresses(Area(0)),
            (std::vector<FidoAddress>{A(2, 200, 504), A(2, 200, 504, 1)}));
  EXPECT_EQ(Area(0).links[0].flags, kDirectionOut);
  EXPECT_EQ(screen(), "");
}

TEST_F(FileAreaTest, LinkWordFlagsInAnyCase) {
  ASSERT_TRUE(ParseFileArea("A C:\\A I *h2:5/5", &config_));
  ASSERT_EQ(Area(0).links.size(), 1u);
  EXPECT_EQ(Area(0).links[0].flags, kDirectionBoth | kFlavourHold);
  const AreaLinkEntry& entry = Area(0).links[0];
  EXPECT_EQ(DirectionLetter(&entry, config_.file_links[entry], Area(0)), '*');
  EXPECT_EQ(EffectiveFlavour(&entry, config_.file_links[entry]), kFlavourHold);
}

TEST_F(FileAreaTest, UndefinedPartsAreDroppedTheAreaStays) {
  ASSERT_TRUE(ParseFileArea("A C:\\A I #9:9/9 -x07 500 505 2:99/99", &config_));
  EXPECT_EQ(LinkAddresses(Area(0)),
            (std::vector<FidoAddress>{A(2, 200, 500), A(2, 200, 505)}));
  EXPECT_FALSE(Area(0).aka.has_value());
  EXPECT_EQ(Area(0).flags, kDirectionIn | kAreaPassthru);
  EXPECT_EQ(Area(0).days, 7);
  EXPECT_EQ(screen(),
            "Cfg Error: undefined AKA in \"FileArea A C:\\A I #9:9/9 -x07 500 "
            "505 2:99/99\"\n"
            "Cfg Error: undefined area flag x in \"FileArea A C:\\A I #9:9/9 "
            "-x07 500 505 2:99/99\"\n"
            "Cfg Error: undefined FileLink 2:99/99.0 in \"FileArea A C:\\A I "
            "#9:9/9 -x07 500 505 2:99/99\"\n");
}

// Link words are remembered by their bytes: the same word must mean the
// same after every previous address as it does when first read, in the
// middle of a line and at its end (fewer bytes left than the longest word
// remembered), separated by blanks or tabs.
TEST_F(FileAreaTest, RepeatedLinkWordsFollowTheirPreviousAddress) {
  struct Case {
    const char* links;
    std::vector<FidoAddress> want;
  };
  const Case cases[] = {
      // ".1" after 2:200/504, then after 1:1/1 (no FileLink: dropped) and
      // after 2:200/504 again.
      {"504 .1 1:1/1 .1 2:200/504 .1",
       {A(2, 200, 504), A(2, 200, 504, 1), A(1, 1, 1), A(2, 200, 504),
        A(2, 200, 504, 1)}},
      // "500" after 2:200/1 and after 1:1/1 (1:1/500: dropped); "5/5"
      // after zone 1 (1:5/5: dropped) and zone 2.
      {"500 1:1/1 500 5/5 2:1/1 5/5", {A(2, 200, 500), A(1, 1, 1), A(2, 5, 5)}},
      // The point of the previous address never carries over.
      {"504.1 504 .1 505",
       {A(2, 200, 504, 1), A(2, 200, 504), A(2, 200, 504, 1), A(2, 200, 505)}},
      // Tabs between the words, a word at the very end.
      {"500\t504\t\t.1", {A(2, 200, 500), A(2, 200, 504), A(2, 200, 504, 1)}},
      // Words of one length that differ only in their last characters.
      {"0000000000000500 0000000000000505 000000000500 000000000505",
       {A(2, 200, 500), A(2, 200, 505), A(2, 200, 500), A(2, 200, 505)}},
      // Sixteen and seventeen characters: read every time.
      {"0000000000000500 00000000000000504 0000000000000500 "
       "00000000000000504",
       {A(2, 200, 500), A(2, 200, 504), A(2, 200, 500), A(2, 200, 504)}},
      // Fifteen characters, the longest remembered, up to the line's end;
      // words ending on either side of their eighth character.
      {"000000000000500 000000000000504", {A(2, 200, 500), A(2, 200, 504)}},
      {"0000500 000000505 00000504 .1 0000500",
       {A(2, 200, 500), A(2, 200, 505), A(2, 200, 504), A(2, 200, 504, 1),
        A(2, 200, 500)}},
      // Blanks and tabs after the last word, a line of one short word.
      {"504 \t ", {A(2, 200, 504)}},
      {"5/5", {A(2, 5, 5)}},
  };
  for (const Case& c : cases) {
    // Twice each, so that the second line is read from what the first one
    // taught.
    for (int round = 0; round < 2; ++round) {
      const size_t at = config_.file_areas.size();
      ASSERT_TRUE(ParseFileArea(std::string("A C:\\A I ") + c.links, &config_))
          << c.links;
      EXPECT_EQ(LinkAddresses(Area(at)), c.want) << c.links << " " << round;
    }
  }
}

TEST_F(FileAreaTest, MoreDistinctWordsThanTheMemoHolds) {
  // Node numbers keep their low 16 bits: 500 + 65536 * k names node 500
  // for every k, each a word of its own. Past the words the memo holds,
  // the rest are read every time, with the same result.
  std::string links;
  const int words = static_cast<int>(LinkWordMemo::kMaxEntries) + 500;
  for (int k = 0; k < words; ++k) {
    links += " " + std::to_string(500 + 65536LL * k) + " 504";
  }
  ASSERT_TRUE(ParseFileArea("A C:\\A I" + links, &config_));
  ASSERT_EQ(Area(0).links.size(), 2u * words);
  for (int k = 0; k < words; ++k) {
    ASSERT_EQ(config_.file_links[Area(0).links[2 * k]].address, A(2, 200, 500))
        << k;
    ASSERT_EQ(config_.file_links[Area(0).links[2 * k + 1]].address,
              A(2, 200, 504))
        << k;
  }
}

TEST_F(FileAreaTest, RepeatedFlaggedWordsKeepTheirFlagsAndErrors) {
  // The same address with other flag letters is another word.
  for (int round = 0; round < 2; ++round) {
    const size_t at = config_.file_areas.size();
    ASSERT_TRUE(ParseFileArea("A C:\\A I 500 O500 h500 *H500", &config_));
    ASSERT_EQ(Area(at).links.size(), 4u);
    EXPECT_EQ(Area(at).links[0].flags, 0);
    EXPECT_EQ(Area(at).links[1].flags, kDirectionOut);
    EXPECT_EQ(Area(at).links[2].flags, kFlavourHold);
    EXPECT_EQ(Area(at).links[3].flags, kDirectionBoth | kFlavourHold);
  }
  EXPECT_EQ(screen(), "");

  // A bad flag letter refuses the statement every time it is met, a word
  // naming no FileLink is reported every time, also after good lines with
  // the same address.
  const std::string bad = "B C:\\B I 500 X500";
  const std::string undefined = "U C:\\U I 500 2:99/99 99/99";
  const size_t before = config_.file_areas.size();
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(ParseFileArea(bad, &config_));
    EXPECT_TRUE(ParseFileArea(undefined, &config_));
  }
  EXPECT_EQ(config_.file_areas.size(), before + 2);
  const std::string refused = "Cfg Error: \"FileArea " + bad + "\"\n";
  const std::string dropped =
      "Cfg Error: undefined FileLink 2:99/99.0 in \"FileArea " + undefined +
      "\"\nCfg Error: undefined FileLink 2:99/99.0 in \"FileArea " + undefined +
      "\"\n";
  EXPECT_EQ(screen(), refused + dropped + refused + dropped);
}

TEST_F(FileAreaTest, PassthruDays) {
  ASSERT_TRUE(ParseFileArea("A C:\\A O -014", &config_));
  EXPECT_EQ(Area(0).flags, kDirectionOut | kAreaPassthru);
  EXPECT_EQ(Area(0).days, 14);
  ASSERT_TRUE(ParseFileArea("B C:\\B O -0", &config_));
  EXPECT_EQ(Area(1).flags, kDirectionOut | kAreaPassthru);
  EXPECT_EQ(Area(1).days, 0);
}

TEST_F(FileAreaTest, DirectionWord) {
  struct Case {
    const char* args;
    bool ok;
    uint8_t direction;
  } cases[] = {
      {"T C:\\T Input", true, kDirectionIn},
      {"T C:\\T o", true, kDirectionOut},
      {"T C:\\T *", true, kDirectionBoth},
      {"T C:\\T X", false, 0},
      {"T C:\\T", false, 0},
      {"T", false, 0},
      {"", false, 0},
      {"T C:\\T I X500", false, 0},  // a bad letter refuses the statement
  };
  for (const Case& c : cases) {
    Config config;
    config.akas.Add(A(2, 200, 1));
    EXPECT_TRUE(ParseFileLink("2:200/500 pw O", &config));
    host_.ClearOutput();
    EXPECT_EQ(ParseFileArea(c.args, &config), c.ok) << c.args;
    if (c.ok) {
      EXPECT_EQ(config.file_areas[0].flags, c.direction) << c.args;
    } else {
      EXPECT_TRUE(config.file_areas.empty()) << c.args;
      EXPECT_EQ(screen(),
                std::string("Cfg Error: \"FileArea ") + c.args + "\"\n");
    }
  }
}

TEST_F(FileAreaTest, QuotedTagAndPathSetQuoteFlagsAndWidths) {
  ASSERT_TRUE(ParseFileArea("\"MY AREA\" \"C:\\My Files\\Area\" I", &config_));
  EXPECT_EQ(Area(0).tag, "MY AREA");
  EXPECT_EQ(Area(0).path, "C:\\My Files\\Area\\");
  EXPECT_EQ(Area(0).quote_flags, kAreaTagHasBlanks | kAreaPathHasBlanks);
  EXPECT_EQ(config_.file_areas.tag_width(), 7 + 2);
  EXPECT_EQ(config_.file_areas.path_width(), 17 + 2);
  ASSERT_TRUE(ParseFileArea("A_MUCH_LONGER_TAG C:\\X I", &config_));
  EXPECT_EQ(Area(1).quote_flags, 0);
  EXPECT_EQ(config_.file_areas.tag_width(), 17);
  EXPECT_EQ(config_.file_areas.path_width(), 19);
}

TEST_F(FileAreaTest, FindAreaIgnoresCaseAndGivesTheFirst) {
  ASSERT_TRUE(ParseFileArea("NodeDiff C:\\ONE I", &config_));
  ASSERT_TRUE(ParseFileArea("NODEDIFF C:\\TWO I", &config_));
  const FileAreaRec* area = config_.file_areas.FindArea("nodediff");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->path, "C:\\ONE\\");
  EXPECT_EQ(config_.file_areas.FindArea("NODELIST"), nullptr);
}

// The index by tag through growth, sorted inserts and removals: every
// area stays found, in any letter case, and the first of equal tags (in
// table order) is the one found.
TEST(FileAreaTableTest, IndexFollowsAddsInsertsAndRemovals) {
  FileAreaTable table;
  auto make = [](std::string tag, std::string path) {
    FileAreaRec area;
    area.tag = std::move(tag);
    area.path = std::move(path);
    return area;
  };
  std::vector<const FileAreaRec*> areas;
  for (int i = 0; i < 3000; ++i) {
    areas.push_back(table.Add(make("Fe.Area" + std::to_string(i), "P")));
  }
  // Equal tags: the first added, and a sorted insert of an equal tag goes
  // after it.
  const FileAreaRec* first = areas[7];
  const FileAreaRec* second = table.Add(make("FE.AREA7", "second"));
  const FileAreaRec* third = table.InsertSorted(make("fe.area7", "third"));
  EXPECT_EQ(table.FindArea("fe.AREA7"), first);

  // Remove every third area: the others are found still, the removed not.
  for (int i = 0; i < 3000; i += 3) table.Remove(areas[i]);
  for (int i = 0; i < 3000; ++i) {
    const std::string tag = "FE.AREA" + std::to_string(i);
    if (i % 3 == 0) {
      EXPECT_EQ(table.FindArea(tag), nullptr) << tag;
    } else if (i != 7) {
      EXPECT_EQ(table.FindArea(tag), areas[i]) << tag;
    }
  }
  EXPECT_EQ(table.size(), 2000u + 2);

  // Removing the found one of equal tags makes the next in table order
  // found; removing one that is not found changes nothing.
  table.Remove(third);
  EXPECT_EQ(table.FindArea("FE.AREA7"), first);
  table.Remove(first);
  EXPECT_EQ(table.FindArea("FE.AREA7"), second);
  table.Remove(second);
  EXPECT_EQ(table.FindArea("FE.AREA7"), nullptr);

  // Removed tags come back.
  const FileAreaRec* again = table.InsertSorted(make("FE.AREA0", "again"));
  EXPECT_EQ(table.FindArea("fe.area0"), again);
  EXPECT_EQ(table.FindArea("FE.AREA1"), areas[1]);
  EXPECT_EQ(table.FindArea(""), nullptr);
}

// Changes made before the first lookup (the table then has no index yet)
// give the same lookups as changes made after one.
TEST(FileAreaTableTest, ChangesBeforeAndAfterTheFirstLookupAgree) {
  auto make = [](std::string tag, std::string path) {
    FileAreaRec area;
    area.tag = std::move(tag);
    area.path = std::move(path);
    return area;
  };
  for (const bool look_first : {false, true}) {
    SCOPED_TRACE(look_first ? "looked up first" : "no lookup first");
    FileAreaTable table;
    const FileAreaRec* a = table.Add(make("TAG", "a"));
    if (look_first) {
      EXPECT_EQ(table.FindArea("tag"), a);
    }
    const FileAreaRec* b = table.Add(make("Tag", "b"));
    const FileAreaRec* c = table.InsertSorted(make("AAA", "c"));
    table.Remove(a);
    // The emptied record is used again; the others are untouched.
    const FileAreaRec* d = table.Add(make("ZZZ", "d"));
    EXPECT_EQ(table.FindArea("TAG"), b);
    EXPECT_EQ(table.FindArea("aaa"), c);
    EXPECT_EQ(table.FindArea("zzz"), d);
    EXPECT_EQ(d->path, "d");
    EXPECT_EQ(b->path, "b");
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(&table[0], c);
    EXPECT_EQ(&table[1], b);
    EXPECT_EQ(&table[2], d);
  }
}

TEST_F(FileAreaTest, EffectiveValuesComeFromEntryThenLinkThenArea) {
  // 2:200/500 is "O", 2:5/5 has no direction, 2:200/505 sends with TIC.
  ASSERT_TRUE(ParseFileArea("A C:\\A * I500 500 2:5/5 C5 2:200/505", &config_));
  const FileAreaRec& area = Area(0);
  const AreaLinkList& l = area.links;
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(DirectionLetter(&l[0], config_.file_links[l[0]], area),
            'I');  // entry
  EXPECT_EQ(DirectionLetter(&l[1], config_.file_links[l[1]], area),
            'O');  // link
  EXPECT_EQ(DirectionLetter(&l[2], config_.file_links[l[2]], area),
            '*');  // area
  EXPECT_EQ(DirectionLetter(nullptr, config_.file_links[l[0]], area), 'O');
  EXPECT_EQ(EffectiveFlavour(&l[2], config_.file_links[l[2]]), kFlavourNormal);
  EXPECT_EQ(EffectiveFlavour(&l[3], config_.file_links[l[3]]), kFlavourCrash);
  EXPECT_EQ(EffectiveSendMode(&l[4], config_.file_links[l[4]]), kSendWithTic);
  EXPECT_EQ(EffectiveSendMode(&l[0], config_.file_links[l[0]]), 0);

  FileAreaRec bare;
  EXPECT_EQ(DirectionLetter(nullptr, config_.file_links[l[2]], bare), ' ');
}

TEST_F(FileAreaTest, TagFwd) {
  ASSERT_TRUE(ParseTagFwd("SRC \"DST AREA\" *.ZIP *.ARJ", &config_));
  ASSERT_EQ(config_.tag_fwds.size(), 1u);
  EXPECT_EQ(config_.tag_fwds[0].source_tag, "SRC");
  EXPECT_EQ(config_.tag_fwds[0].destination_tag, "DST AREA");
  EXPECT_EQ(config_.tag_fwds[0].file_masks,
            (std::vector<std::string>{"*.ARJ", "*.ZIP"}));
  EXPECT_FALSE(ParseTagFwd("SRC", &config_));
  EXPECT_FALSE(ParseTagFwd("", &config_));
  EXPECT_EQ(screen(), "Cfg Error: TagFwd SRC\nCfg Error: TagFwd \n");
  EXPECT_EQ(config_.tag_fwds.size(), 1u);
}

}  // namespace
}  // namespace zam
