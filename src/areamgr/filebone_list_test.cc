/*
 * Checks how FileBone statements are parsed, how list files become an index of areas, and how
 * lookups, local marks and filters act on it. The tests add statements first and then query,
 * because the first ordinary query reads the lists. Small lists are written to a fake host, while
 * one test reads real lists from a shared folder and is skipped without it. Walk gathers the tags
 * of a filtered pass, so order and duplicates can be compared as well as content.
 */
#include "areamgr/filebone_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/file_link.h"
#include "platform/testing/fake_host.h"
#include "support/node_tree.h"

namespace zam {
namespace {

// The first statement uses each token, with a quoted name that holds a blank and a level joined to
// keys. The second leaves out the prefix, writes the keyword in lower case and gives the address a
// domain. The numbers 0 and 1 follow the order of the calls.
TEST(FileBoneListStatement, FullAndMinimalStatements) {
  FileBoneList list;
  EXPECT_EQ(list.ParseStatement("FileBone C:\\BONE\\FILEBONE.NA \"Zam Sysop\" "
                                "FileFix 2:5020/2 100/AB1 FB_"),
            StatementResult::kDone);
  EXPECT_EQ(list.ParseStatement("filebone C:\\BONE\\OTHER.NA Sysop Raid "
                                "1:1/1@fidonet 0"),
            StatementResult::kDone);
  ASSERT_EQ(list.sources().size(), 2u);
  const FileBoneSource& first = list.sources()[0];
  EXPECT_EQ(first.list_file, "C:\\BONE\\FILEBONE.NA");
  EXPECT_EQ(first.from_name, "Zam Sysop");
  EXPECT_EQ(first.to_name, "FileFix");
  EXPECT_EQ(first.address, (FidoAddress{2, 5020, 2, 0}));
  EXPECT_EQ(first.level, 100);
  EXPECT_EQ(first.keys, KeyBit('A') | KeyBit('B') | KeyBit('1'));
  EXPECT_EQ(first.prefix, "FB_");
  EXPECT_EQ(first.number, 0);
  EXPECT_EQ(list.sources()[1].prefix, "");
  EXPECT_EQ(list.sources()[1].number, 1);
}

TEST(FileBoneListStatement, WrongStatementsAddNothing) {
  // The first three lines lack required tokens, the fourth has an address without a node, and the
  // last has a level that is not a number.
  const char* wrong[] = {
      "FileBone",
      "FileBone C:\\B.NA",
      "FileBone C:\\B.NA From To 2:5020/2",
      "FileBone C:\\B.NA From To 2:5020 10",
      "FileBone C:\\B.NA From To 2:5020/2 high",
  };
  FileBoneList list;
  for (const char* line : wrong) {
    EXPECT_EQ(list.ParseStatement(line), StatementResult::kWrong) << line;
  }
  // The keyword must match as a whole: one extra letter makes the line kNotMine, so it is left to
  // other parsers and not reported as wrong.
  EXPECT_EQ(list.ParseStatement("FileBones x"), StatementResult::kNotMine);
  EXPECT_TRUE(list.sources().empty());
}

// Overlong names are no error: the statement still returns kDone, and 50 characters become 35 for
// each name and 19 for the prefix.
TEST(FileBoneListStatement, LongNamesAreCut) {
  FileBoneList list;
  std::string name(50, 'n');
  ASSERT_EQ(list.ParseStatement("FileBone L " + name + " " + name +
                                " 2:5020/2 1 " + name),
            StatementResult::kDone);
  EXPECT_EQ(list.sources()[0].from_name.size(), 35u);
  EXPECT_EQ(list.sources()[0].to_name.size(), 35u);
  EXPECT_EQ(list.sources()[0].prefix.size(), 19u);
}

// The tags `list` yields for `filter`, in order.
std::vector<std::string> Walk(FileBoneList* list, const BoneFilter& filter) {
  std::vector<std::string> tags;
  for (auto a = list->FirstBoneArea(filter); a; a = list->NextBoneArea()) {
    // The tag is a view into the list's index, so it is copied into a string that can outlive the
    // list.
    tags.emplace_back(a->tag());
  }
  return tags;
}

// Every list in the real-data folder, each its own statement, in name order.
TEST(FileBoneListRealDataTest, ReadsEveryRealList) {
  const char* shared = testing::SharedDir();
  if (shared == nullptr) GTEST_SKIP() << "no shared folder";
  const std::string dir = std::string(shared) + "/realdata/filebone/";
  FileBoneList list;
  for (const char* name :
       {"agoranet-file.na", "araknet-file.na", "fsxnet-file-2018.na",
        "fsxnet-file-2025.na", "list468.lst", "list872.lst", "list953.lst",
        "zer0net-file.na"}) {
    // The order of the names fixes the source numbers expected below: agoranet is 0, the two
    // fsxnet lists are 2 and 3, and zer0net is 7. Lists that yield no areas still take a number.
    ASSERT_EQ(list.ParseStatement("FileBone " + dir + name +
                                  " Sysop FileFix 2:5020/2 0"),
              StatementResult::kDone);
  }
  // Lists without "Area" lines (araknet, the .lst ones) add nothing.
  EXPECT_EQ(list.AreaCount(), 6u + 8u + 10u + 3u);

  struct Case {
    const char* tag;
    int source;
    const char* description;
  } cases[] = {
      {"agn_node", 0, "AGN: Current Nodelist In ZIP Format"},
      {"AGN_MISC", 0, "AGN: Miscellaneous"},
      // In both FSXNet lists: the earlier statement's entry.
      {"FSX_NODE", 2, "FSX: Current Nodelist"},
      {"FSX_IMGE", 3, "Image Files (Various)"},
      // The last line of a list without a final line end (CR LF list).
      {"0N-NODEL", 7, "Zer0net - Current Zer0net Node List"},
  };
  for (const Case& c : cases) {
    std::optional<FileBoneArea> area = list.FindBoneArea(c.tag, false);
    ASSERT_TRUE(area) << c.tag;
    EXPECT_EQ(area->source().number, c.source) << c.tag;
    EXPECT_EQ(area->description(), c.description) << c.tag;
    EXPECT_EQ(area->level(), 0);
    EXPECT_EQ(area->keys(), 0u);
    EXPECT_EQ(area->distribution(), kBoneAllHubs);
    EXPECT_EQ(area->direction(), kDirectionOut);
  }
  // ARK_INFO must stay unknown although its list was read. "Area" and "%" would be found if
  // keywords or comment lines were taken for tags, and an empty tag must match nothing.
  for (const char* absent : {"ARK_INFO", "NODEDIFF", "Area", "%", ""}) {
    EXPECT_FALSE(list.FindBoneArea(absent, false)) << absent;
  }

  // Marking marks the entries of both lists: the 2025 list's FSX_NODE is
  // gone from the walk too.
  EXPECT_TRUE(list.FindBoneArea("fsx_node", true));
  std::vector<std::string> tags = Walk(&list, BoneFilter{});
  // The 27 areas lose two, since FSX_NODE stands in both fsxnet lists. FSX_INFO is in both as well
  // but unmarked, so its two entries remain: equal tags are not merged.
  EXPECT_EQ(tags.size(), 27u - 2u);
  EXPECT_EQ(tags.front(), "AGN_NODE");
  EXPECT_EQ(tags.back(), "0N-NODEL");
  EXPECT_EQ(std::count(tags.begin(), tags.end(), "FSX_NODE"), 0);
  EXPECT_EQ(std::count(tags.begin(), tags.end(), "FSX_INFO"), 2);
}

class FileBoneListFile : public ::testing::Test {
 protected:
  // The member order matters: scoped_ takes the address of host_, so host_ must be declared before
  // it and outlive it. list_ comes last and is destroyed first, while the fake host is still in
  // place.
  FileBoneListFile() : scoped_(&host_) { host_.MakeDirs("C:\\BONE"); }

  void AddList(const std::string& name, const std::string& text,
               const std::string& tail = "2:5020/2 0") {
    host_.WriteFile("C:\\BONE\\" + name, text);
    // A failed ASSERT here leaves only this helper, and the calling test goes on with the
    // statement missing.
    ASSERT_EQ(list_.ParseStatement("FileBone C:\\BONE\\" + name +
                                   " Sysop FileFix " + tail),
              StatementResult::kDone);
  }

  FakeHost host_;
  ScopedHost scoped_;
  FileBoneList list_;
};

TEST_F(FileBoneListFile, LineFormsLevelsAndMarks) {
  // Line ends are mixed on purpose, CR LF above and LF below. The comments, the "Area" without a
  // tag and the garbage line must add nothing, which leaves the eight areas counted at the end.
  AddList("A.NA",
          "  % comment after blanks\r\n"
          "; Area NOTME 0 ! semicolon comment\r\n"
          "Area\r\n"
          "Garbage line\r\n"
          "Area BAD high ! Bad level\r\n"
          "aReA NOMARK 10/AB ~ Private area   \r\n"
          "Area OUT 0 & Still output\n"
          "Area IN 0 &* Input only\n"
          "Area BOTH 0 .* Both ways\n"
          "\tArea QUOTED 5 ! \"Quoted desc\" tail\n"
          "Area BARE\n"
          "Area " +
              std::string(100, 'T') + " 0 !\n");
  // The rows show the defaults. "~" is no known mark, so NOMARK is private and output. "&" without
  // "*" still gives output, "&*" gives input only, and ".*" gives both. A missing level counts
  // like an unreadable one, as BARE shows. A quoted description ends at its closing quote, and the
  // tag of 100 letters is stored as 79.
  struct Case {
    std::string tag;
    uint16_t level;
    uint32_t keys;
    uint8_t direction;
    uint8_t distribution;
    std::string description;
  } cases[] = {
      {"BAD", 65535, 0xFFFFFFFF, kDirectionOut, kBoneAllHubs, "Bad level"},
      {"nomark", 10, KeyBit('A') | KeyBit('B'), kDirectionOut, kBonePrivate,
       "Private area"},
      {"OUT", 0, 0, kDirectionOut, kBonePrivate, "Still output"},
      {"IN", 0, 0, kDirectionIn, kBonePrivate, "Input only"},
      {"BOTH", 0, 0, kDirectionBoth, kBoneSomeHubs, "Both ways"},
      {"QUOTED", 5, 0, kDirectionOut, kBoneAllHubs, "Quoted desc"},
      {"BARE", 65535, 0xFFFFFFFF, kDirectionOut, kBonePrivate, ""},
      {std::string(79, 'T'), 0, 0, kDirectionOut, kBoneAllHubs, ""},
  };
  for (const Case& c : cases) {
    std::optional<FileBoneArea> a = list_.FindBoneArea(c.tag, false);
    ASSERT_TRUE(a) << c.tag;
    EXPECT_EQ(a->level(), c.level) << c.tag;
    EXPECT_EQ(a->keys(), c.keys) << c.tag;
    EXPECT_EQ(a->direction(), c.direction) << c.tag;
    EXPECT_EQ(a->distribution(), c.distribution) << c.tag;
    EXPECT_EQ(a->description(), c.description) << c.tag;
  }
  EXPECT_EQ(list_.AreaCount(), 8u);
  EXPECT_FALSE(list_.FindBoneArea("NOTME", false));
}

TEST_F(FileBoneListFile, FiltersAndMarksMadeBeforeTheListsAreRead) {
  AddList("A.NA",
          "Area LOW 0 ! a\nArea HIGH 100 ! b\nArea KEYED 0/C . c\n"
          "Area PRIV 0 * d\nArea HERE 0 ! e\n");
  // The configuration marks its areas while it is still being read: a
  // FileBone statement after the FileArea still sees the mark.
  EXPECT_FALSE(list_.FindBoneArea("here", true));
  AddList("B.NA", "Area here 0 ! again\nArea LOW 0 & b-low\n");

  // With local areas let through, the walk gives the entries in reading order, including both HERE
  // entries and both LOW entries with the case they have in the files.
  BoneFilter all;
  all.skip_local = false;
  EXPECT_EQ(Walk(&list_, all),
            (std::vector<std::string>{"LOW", "HIGH", "KEYED", "PRIV", "HERE",
                                      "here", "LOW"}));
  // The filter values stand in the order skip_local, level, keys, direction mask, highest
  // distribution. A mask of 0 does not restrict direction. For kDirectionIn only PRIV passes,
  // since its "*" makes it go both ways. For kBoneAllHubs, KEYED (2), PRIV and the second LOW
  // (both 3) fall out.
  struct Case {
    const char* name;
    BoneFilter filter;
    std::vector<std::string> tags;
  } cases[] = {
      {"default skips local",
       BoneFilter{},
       {"LOW", "HIGH", "KEYED", "PRIV", "LOW"}},
      {"level 0 without keys",
       BoneFilter{true, 0, 0, 0, kBonePrivate},
       {"LOW", "PRIV", "LOW"}},
      {"key C",
       BoneFilter{true, 0, KeyBit('C'), 0, kBonePrivate},
       {"LOW", "KEYED", "PRIV", "LOW"}},
      {"input areas",
       BoneFilter{true, 65535, 0xFFFFFFFF, kDirectionIn, 3},
       {"PRIV"}},
      {"all hubs only",
       BoneFilter{true, 65535, 0xFFFFFFFF, 0, kBoneAllHubs},
       {"LOW", "HIGH"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Walk(&list_, c.filter), c.tags) << c.name;
  }
  // Asking again after the end of a walk still gives none and does not start over.
  EXPECT_FALSE(list_.NextBoneArea());
  std::optional<FileBoneArea> here = list_.FindBoneArea("HERE", false);
  ASSERT_TRUE(here);
  EXPECT_TRUE(here->local());
  // The description "e" shows that the entry of the earlier statement wins over "again" from B.NA,
  // although the mark was set in lower case.
  EXPECT_EQ(here->description(), "e");
}

TEST_F(FileBoneListFile, MissingListContributesNothing) {
  ASSERT_EQ(list_.ParseStatement("FileBone C:\\BONE\\NONE.NA S F 2:5020/2 0"),
            StatementResult::kDone);
  AddList("A.NA", "Area ONE 0 ! one");
  EXPECT_EQ(list_.AreaCount(), 1u);
  // The unreadable list keeps number 0, so the area found belongs to source 1. Its line has no
  // line end and is read all the same.
  EXPECT_EQ(list_.FindBoneArea("ONE", false)->source().number, 1);
}

TEST(BoneLetters, DistributionAndDirection) {
  EXPECT_EQ(DistributionLetter(kBoneAllHubs), 'A');
  EXPECT_EQ(DistributionLetter(kBoneSomeHubs), 'S');
  EXPECT_EQ(DistributionLetter(kBonePrivate), 'P');
  EXPECT_EQ(DirectionLetterOf(kDirectionIn), 'I');
  EXPECT_EQ(DirectionLetterOf(kDirectionOut), 'O');
  EXPECT_EQ(DirectionLetterOf(kDirectionBoth), '*');
  // A direction without bits gives a blank, which keeps the columns of a listing aligned.
  EXPECT_EQ(DirectionLetterOf(0), ' ');
}

}  // namespace
}  // namespace zam
