#include "areamgr/area_config_rewrite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/testing/config_fixture.h"
#include "core/fido_address.h"

namespace zam {
namespace {

using ::testing::HasSubstr;

constexpr char kLinks[] =
    "Address 2:5020/1\r\n"
    "TicHold c:\\hold\r\n"
    "; links\r\n"
    "FileLink 2:200/504 pw *\r\n"
    "FileLink 2:200/504.1 pw *\r\n"
    "FileLink 2:199/10 pw *\r\n"
    "FileLink 2:5020/504 pw *\r\n";

// Areas as a sysop writes them: comments between, mixed line ends, two
// FileArea lines the reader refused (kept wherever they stand), the last
// line without a line end.
constexpr char kAreas[] =
    "FileArea ONE c:\\one * 2:200/504 .1 199/10\n"
    "  ; indented comment\r\n"
    "\r\n"
    "FileArea BROKEN c:\\b\\ X\r\n"
    "Unknown line here\r\n"
    "fileAREA \"TWO WORDS\" \"c:\\a b\\\" O #2:5020/1 -05 H504\r\n"
    "FileArea THRU c:\\t\\ I -0\r\n"
    "FileArea BROKEN2 c:\\b\\ Z";

class RewriteTest : public testing::ConfigFixture {
 protected:
  std::string ConfigFile() {
    return host().ReadFile(kConfigPath).value_or("<missing>");
  }
  // The place of the link of address `a` in the FileLink table.
  uint32_t Link(const FidoAddress& a) {
    return config().file_links.FindLink(a)->index;
  }
};

TEST_F(RewriteTest, KnownAreasRegeneratedEverythingElseKept) {
  ASSERT_FALSE(Read(std::string(kLinks) + kAreas).stopped());
  ASSERT_EQ(config().file_areas.size(), 3u);
  // FileFix linked 2:199/10 to THRU.
  config().file_areas.FindArea("THRU")->links.push_back(
      AreaLinkEntry{Link({2, 199, 10, 0}), kDirectionOut | kFlavourCrash});
  ASSERT_TRUE(RewriteAreaConfig(&config()));
  EXPECT_EQ(ConfigFile(),
            std::string(kLinks) +
                "FileArea ONE         c:\\one\\   * 2:200/504 .1 199/10\n"
                "  ; indented comment\r\n"
                "\r\n"
                "FileArea BROKEN c:\\b\\ X\r\n"
                "Unknown line here\r\n"
                "FileArea \"TWO WORDS\" \"c:\\a b\\\" O #2:5020/1 -05 H504\r\n"
                "FileArea THRU        c:\\t\\     I -0 OC2:199/10\r\n"
                "FileArea BROKEN2 c:\\b\\ Z");
  EXPECT_FALSE(host().ReadFile("C:\\ZAM\\ZAM.$$$"));

  // What was written reads back into the same areas.
  const std::string first = ConfigFile();
  ASSERT_FALSE(Read(first).stopped());
  ASSERT_TRUE(RewriteAreaConfig(&config()));
  EXPECT_EQ(ConfigFile(), first);
}

TEST_F(RewriteTest, NewAreaGoesBeforeTheNextLineAndLosesItsMark) {
  ASSERT_FALSE(Read(std::string(kLinks) + kAreas).stopped());
  FileAreaRec area;
  area.tag = "NEW";
  area.path = "c:\\new\\";
  area.flags = kDirectionBoth;
  area.quote_flags = kAreaNew;
  area.links.push_back(AreaLinkEntry{Link({2, 200, 504, 0}), 0});
  area.links.push_back(AreaLinkEntry{Link({2, 200, 504, 1}), 0});
  FileAreaRec* stored = config().file_areas.Add(area);
  ASSERT_TRUE(RewriteAreaConfig(&config()));
  // After the last known area's line and what follows it: a refused
  // FileArea line is no area's place.
  EXPECT_THAT(ConfigFile(),
              HasSubstr("FileArea THRU        c:\\t\\     I -0\r\n"
                        "FileArea BROKEN2 c:\\b\\ Z\r\n"
                        "FileArea NEW         c:\\new\\   * 2:200/504 .1\r\n"));
  EXPECT_EQ(stored->quote_flags & kAreaNew, 0);
}

TEST_F(RewriteTest, RefusedLineWithAKnownTagIsNotThatAreasLine) {
  const std::string text = std::string(kLinks) +
                           "FileArea ONE\r\n"
                           "FileArea ONE c:\\one\\ Q\r\n"
                           "FileArea ONE c:\\one\\ * X504\r\n"
                           "FileArea one c:\\one\\ O 2:200/504\r\n";
  ASSERT_FALSE(Read(text).stopped());
  ASSERT_EQ(config().file_areas.size(), 1u);
  config().file_areas[0].links.clear();
  ASSERT_TRUE(RewriteAreaConfig(&config()));
  EXPECT_EQ(ConfigFile(), std::string(kLinks) +
                              "FileArea ONE\r\n"
                              "FileArea ONE c:\\one\\ Q\r\n"
                              "FileArea ONE c:\\one\\ * X504\r\n"
                              "FileArea one c:\\one\\ O\r\n");
}

TEST_F(RewriteTest, TicAreaCfgFileIsTheOneRewritten) {
  const std::string areas = "; areas\r\nFileArea ONE c:\\one\\ *\r\n";
  host().WriteFile("C:\\ZAM\\AREAS.CFG", areas);
  const std::string main =
      std::string(kLinks) + "TicAreaCfg C:\\ZAM\\AREAS.CFG\r\n";
  ASSERT_FALSE(Read(main).stopped());
  config().file_areas.FindArea("ONE")->links.push_back(
      AreaLinkEntry{Link({2, 199, 10, 0}), 0});
  ASSERT_TRUE(RewriteAreaConfig(&config()));
  EXPECT_EQ(ConfigFile(), main);
  EXPECT_EQ(host().ReadFile("C:\\ZAM\\AREAS.CFG"),
            "; areas\r\nFileArea ONE c:\\one\\ * 2:199/10\r\n");
}

TEST_F(RewriteTest, NewAreaAfterALastLineWithoutLineEnd) {
  ASSERT_FALSE(Read("Address 2:5020/1\nTicHold h\nFileArea A a *").stopped());
  FileAreaRec area;
  area.tag = "B";
  area.path = "b\\";
  area.flags = kDirectionIn;
  area.quote_flags = kAreaNew;
  (void)config().file_areas.Add(area);
  ASSERT_TRUE(RewriteAreaConfig(&config()));
  EXPECT_EQ(
      ConfigFile(),
      "Address 2:5020/1\nTicHold h\nFileArea A a\\ *\nFileArea B b\\ I\n");
}

TEST_F(RewriteTest, LineMissingFromTheFileLeavesItUntouched) {
  ASSERT_FALSE(Read(std::string(kLinks) + kAreas).stopped());
  FileAreaRec area;
  area.tag = "NEW";
  area.path = "c:\\new\\";
  area.quote_flags = kAreaNew;
  FileAreaRec* stored = config().file_areas.Add(area);
  // Another program took THRU out of the file meanwhile.
  std::string edited = std::string(kLinks) + kAreas;
  edited.erase(edited.find("FileArea THRU"), 27);
  host().WriteFile(kConfigPath, edited);
  EXPECT_FALSE(RewriteAreaConfig(&config()));
  EXPECT_EQ(ConfigFile(), edited);
  EXPECT_THAT(screen(), HasSubstr("Error: cannot edit C:\\ZAM\\ZAM.CFG !\n"));
  EXPECT_NE(stored->quote_flags & kAreaNew, 0);
  EXPECT_FALSE(host().ReadFile("C:\\ZAM\\ZAM.$$$"));
}

TEST_F(RewriteTest, FailuresToOpenOrSwapKeepTheFile) {
  const std::string text = std::string(kLinks) + kAreas;
  struct Case {
    const char* name;
    std::function<void(FakeHost&)> fail;
    const char* message;
  } cases[] = {
      {"config locked",
       [](FakeHost& h) {
         h.FailOpen("C:\\ZAM\\ZAM.CFG", IoError::kAccessDenied, 1);
       },
       "Error: Cannot open Area Cfg File C:\\ZAM\\ZAM.CFG\n"},
      {"temporary",
       [](FakeHost& h) {
         h.FailOpen("C:\\ZAM\\ZAM.$$$", IoError::kNoSpace, 1);
       },
       "Error: Cannot open Temporary File C:\\ZAM\\ZAM.$$$\n"},
      {"swap",
       [](FakeHost& h) {
         h.FailRename("C:\\ZAM\\ZAM.$$$", IoError::kAccessDenied, 1);
       },
       "Error: cannot edit C:\\ZAM\\ZAM.CFG !\n"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(Read(text).stopped());
    config().file_areas.FindArea("ONE")->links.clear();
    c.fail(host());
    EXPECT_FALSE(RewriteAreaConfig(&config())) << c.name;
    EXPECT_EQ(ConfigFile(), text) << c.name;
    EXPECT_THAT(screen(), HasSubstr(c.message)) << c.name;
  }
}

// `text` with every "\n" made `end`.
std::string WithLineEnd(std::string_view text, std::string_view end) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += end;
    } else {
      out += c;
    }
  }
  return out;
}

// Tag, path and link addresses of every area, one text each.
std::vector<std::string> AreaShapes(const Config& config) {
  std::vector<std::string> out;
  for (size_t i = 0; i < config.file_areas.size(); ++i) {
    const FileAreaRec& area = config.file_areas[i];
    std::string shape = area.tag + "|" + area.path + "|";
    for (const AreaLinkEntry& e : area.links) {
      shape += " " + FormatAddress(config.file_links[e].address);
    }
    out.push_back(std::move(shape));
  }
  return out;
}

// A CR not followed by LF is a character of its line to the configuration
// reader (outside quotes it ends a token, inside them it is part of it):
// lines the rewrite copies keep it, and a regenerated line reads back into
// the same area, in files with LF and with CR LF line ends.
TEST_F(RewriteTest, LoneCarriageReturns) {
  constexpr char kHeader[] =
      "Address 2:5020/1\n"
      "TicHold c:\\hold\n"
      "FileLink 2:200/504 pw *\n"
      "FileLink 2:199/10 pw *\n";
  struct Case {
    const char* name;
    const char* areas;  // "\n" stands for the file's line end
    const char* want;
    // The result in a CR LF file where it is not `want` with CR LF.
    const char* want_crlf = nullptr;
    // A new area NEW is added after the last one.
    bool add_area = false;
  } cases[] = {
      {"in a quoted path", "FileArea ONE \"c:\\1\rb\\\" * 2:200/504\n",
       "FileArea ONE \"c:\\1\rb\\\" * 2:200/504 199/10\n"},
      {"in a quoted tag", "FileArea \"A\rB\" c:\\a\\ * 2:200/504\n",
       "FileArea \"A\rB\" c:\\a\\ * 2:200/504 199/10\n"},
      // Unquoted, the CR ends the tag and leaves no path: a refused line,
      // kept as it stands.
      {"in an unquoted tag",
       "FileArea A\rB c:\\a\\ * 2:200/504\nFileArea ONE c:\\one\\ *\n",
       "FileArea A\rB c:\\a\\ * 2:200/504\n"
       "FileArea ONE c:\\one\\ * 2:199/10\n"},
      // Before the line end (a CR LF line in a LF file, CR CR LF in a CR LF
      // file): nothing of the statement.
      {"at the end of the line", "FileArea ONE c:\\one\\ * 2:200/504\r\n",
       "FileArea ONE c:\\one\\ * 2:200/504 199/10\r\n",
       "FileArea ONE c:\\one\\ * 2:200/504 199/10\n"},
      {"after the direction", "FileArea ONE c:\\one\\ *\r 2:200/504\n",
       "FileArea ONE c:\\one\\ * 2:200/504 199/10\n"},
      {"at the end of the file", "FileArea ONE c:\\one\\ * 2:200/504\r",
       "FileArea ONE c:\\one\\ * 2:200/504 199/10"},
      {"in lines that are kept",
       "; a\rcomment\nFileArea ONE c:\\one\\ *\n; last\r",
       "; a\rcomment\nFileArea ONE c:\\one\\ * 2:199/10\n; last\r"},
      // A line end after it: only CR LF leaves the CR in the line.
      {"at the end of a kept last line, a line after it",
       "FileArea ONE c:\\one\\ *\n; last\r",
       "FileArea ONE c:\\one\\ * 2:199/10\n; last\r\r\nFileArea NEW c:\\new\\ "
       "*\n",
       "FileArea ONE c:\\one\\ * 2:199/10\n; last\r\nFileArea NEW c:\\new\\ "
       "*\n",
       true},
      // The CR makes the link word wrong: the line stays refused.
      {"at the end of a refused last line, a line after it",
       "FileArea ONE c:\\one\\ *\nFileArea BAD c:\\bad\\ * H\r",
       "FileArea ONE c:\\one\\ * 2:199/10\nFileArea BAD c:\\bad\\ * H\r\r\n"
       "FileArea NEW c:\\new\\ *\n",
       "FileArea ONE c:\\one\\ * 2:199/10\nFileArea BAD c:\\bad\\ * H\r\n"
       "FileArea NEW c:\\new\\ *\n",
       true},
  };
  for (const char* end : {"\n", "\r\n"}) {
    for (const Case& c : cases) {
      const std::string label =
          std::string(c.name) + (end[0] == '\r' ? " CR LF" : " LF");
      const std::string text = WithLineEnd(std::string(kHeader) + c.areas, end);
      ASSERT_FALSE(Read(text).stopped()) << label;
      ASSERT_EQ(config().file_areas.size(), 1u) << label;
      config().file_areas[0].links.push_back(
          AreaLinkEntry{Link({2, 199, 10, 0}), 0});
      if (c.add_area) {
        FileAreaRec area;
        area.tag = "NEW";
        area.path = "c:\\new\\";
        area.flags = kDirectionBoth;
        area.quote_flags = kAreaNew;
        (void)config().file_areas.Add(area);
      }
      const std::vector<std::string> areas = AreaShapes(config());
      ASSERT_TRUE(RewriteAreaConfig(&config())) << label;
      const char* want =
          end[0] == '\r' && c.want_crlf != nullptr ? c.want_crlf : c.want;
      EXPECT_EQ(ConfigFile(), WithLineEnd(std::string(kHeader) + want, end))
          << label;
      ASSERT_FALSE(Read(ConfigFile()).stopped()) << label;
      EXPECT_EQ(AreaShapes(config()), areas) << label;
    }
  }
}

// A Ctrl-Z ends the file for the reader where it stands in the part of a
// line the reader keeps; one further along a long line goes with the rest
// of that line, and the lines after it are read. The rewrite ends the text
// at the same place.
TEST_F(RewriteTest, CtrlZEndsTheTextWhereTheReaderStops) {
  const std::string header = std::string(kLinks) + "; " +
                             std::string(kConfigLineSize, 'x') + "\x1A" +
                             " still the comment\r\n";
  ASSERT_FALSE(Read(header + "FileArea ONE c:\\one\\ *\r\n"
                             "FileArea TWO c:\\two\\ *\x1A"
                             "FileArea GONE c:\\gone\\ *\r\n")
                   .stopped());
  ASSERT_EQ(config().file_areas.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    config().file_areas[i].links.push_back(
        AreaLinkEntry{Link({2, 199, 10, 0}), 0});
  }
  ASSERT_TRUE(RewriteAreaConfig(&config()));
  EXPECT_EQ(ConfigFile(), header +
                              "FileArea ONE c:\\one\\ * 2:199/10\r\n"
                              "FileArea TWO c:\\two\\ * 2:199/10\x1A"
                              "FileArea GONE c:\\gone\\ *\r\n");
}

// The reader keeps 511 characters of a line and drops the rest: a line
// written longer would lose its last links, or change the last one, on the
// next read.
TEST_F(RewriteTest, LinesLongerThanTheReaderKeeps) {
  // FileLinks 2:300/100 to 2:300/219; an area line linking the first `n`
  // of them is 14 + 13 + 2 + 10 + 4 * (n - 1) characters long: 511 with
  // 119 links.
  std::string header = "Address 2:5020/1\r\nTicHold c:\\hold\r\n";
  for (int node = 100; node < 220; ++node) {
    header += "FileLink 2:300/" + std::to_string(node) + " pw *\r\n";
  }
  auto long_area = [](int links) {
    std::string line = "FileArea LONG c:\\long\\path\\ * 2:300/100";
    for (int node = 101; node < 100 + links; ++node) {
      line += " " + std::to_string(node);
    }
    return line + "\r\n";
  };
  ASSERT_EQ(long_area(119).size(), 511u + 2u);
  struct Case {
    const char* name;
    std::string areas;
    std::string want;  // empty: the rewrite fails, the file stays
  } cases[] = {
      {"the longest line the reader keeps", long_area(118), long_area(119)},
      // The padding to the longer tag's column would make it 524.
      {"written without the column padding",
       long_area(118) + "FileArea A.MUCH.LONGER.TAG c:\\x\\ *\r\n",
       long_area(119) +
           "FileArea A.MUCH.LONGER.TAG c:\\x\\         * 2:300/100\r\n"},
      {"one link too many", long_area(119), ""},
  };
  for (const Case& c : cases) {
    const std::string text = header + c.areas;
    ASSERT_FALSE(Read(text).stopped()) << c.name;
    for (size_t i = 0; i < config().file_areas.size(); ++i) {
      FileAreaRec& area = config().file_areas[i];
      const int16_t node = static_cast<int16_t>(100 + area.links.size());
      area.links.push_back(AreaLinkEntry{Link({2, 300, node, 0}), 0});
    }
    const std::vector<std::string> areas = AreaShapes(config());
    if (c.want.empty()) {
      EXPECT_FALSE(RewriteAreaConfig(&config())) << c.name;
      EXPECT_EQ(ConfigFile(), text) << c.name;
      EXPECT_THAT(screen(),
                  HasSubstr("Error: the FileArea line of LONG would be longer "
                            "than 511 characters\n"
                            "Error: cannot edit C:\\ZAM\\ZAM.CFG !\n"))
          << c.name;
      EXPECT_FALSE(host().ReadFile("C:\\ZAM\\ZAM.$$$")) << c.name;
      continue;
    }
    ASSERT_TRUE(RewriteAreaConfig(&config())) << c.name;
    EXPECT_EQ(ConfigFile(), header + c.want) << c.name;
    ASSERT_FALSE(Read(ConfigFile()).stopped()) << c.name;
    EXPECT_EQ(AreaShapes(config()), areas) << c.name;
  }
}

// Stores a link of `address` in `links`; its place there.
uint32_t LinkAt(FileLinkTable* links, const FidoAddress& address) {
  FileLinkRec link;
  link.address = address;
  return links->Add(std::move(link))->index;
}

FileAreaRec AreaOf(std::string tag, std::string path, uint8_t flags,
                   std::vector<AreaLinkEntry> links = {},
                   std::optional<FidoAddress> aka = std::nullopt) {
  FileAreaRec area;
  area.tag = std::move(tag);
  area.path = std::move(path);
  area.flags = flags;
  area.links = std::move(links);
  area.aka = aka;
  return area;
}

TEST(FormatFileAreaLine, AddressesFlagsAndQuotes) {
  FileLinkTable links;
  const uint32_t a = LinkAt(&links, {2, 200, 504, 0});
  const uint32_t b = LinkAt(&links, {2, 200, 504, 1});
  const uint32_t c = LinkAt(&links, {2, 199, 10, 0});
  const uint32_t d = LinkAt(&links, {1, 1, 1, 0});
  const uint32_t e = LinkAt(&links, {1, 1, 2, 0});
  FileAreaRec thru = AreaOf("T", "p\\", kDirectionOut | kAreaPassthru);
  thru.days = 5;
  FileAreaRec blanks = AreaOf("A B", "c:\\x y\\", kDirectionOut);
  blanks.quote_flags = kAreaTagHasBlanks | kAreaPathHasBlanks;
  struct Case {
    const char* name;
    FileAreaRec area;
    int32_t tag_width;
    int32_t path_width;
    std::string line;
  } cases[] = {
      {"relative links",
       AreaOf("T", "p\\", kDirectionBoth, {{a, 0}, {b, 0}, {c, 0}}), 1, 2,
       "FileArea T p\\ * 2:200/504 .1 199/10"},
      {"first link against the AKA",
       AreaOf("T", "p\\", kDirectionIn, {{a, 0}, {d, 0}, {e, 0}},
              FidoAddress{2, 200, 1, 0}),
       1, 2, "FileArea T p\\ I #2:200/1 504 1:1/1 2"},
      {"entry flags",
       AreaOf("T", "p\\", kDirectionOut,
              {{a, kDirectionIn | kFlavourHold | kSendNoTic},
               {b, kSendWithTic},
               {c, kFlavourDirect}}),
       1, 2, "FileArea T p\\ O IHT2:200/504 S.1 D199/10"},
      {"passthru days", thru, 3, 4, "FileArea T   p\\   O -05"},
      {"point aka",
       AreaOf("T", "p\\", kDirectionOut, {}, FidoAddress{2, 5020, 1, 3}), 1, 2,
       "FileArea T p\\ O #2:5020/1.3"},
      {"blanks", blanks, 7, 12, "FileArea \"A B\"   \"c:\\x y\\\"    O"},
      // A ';' would start a comment and a quote end the token: quoted.
      {"comment and quote characters", AreaOf("A;B", "q\"\\", kDirectionOut), 3,
       3, "FileArea \"A;B\" \"q\"\"\\\" O"},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(FormatFileAreaLine(t.area, links, t.tag_width, t.path_width),
              t.line)
        << t.name;
  }
}

}  // namespace
}  // namespace zam
