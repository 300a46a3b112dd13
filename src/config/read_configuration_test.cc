/*
 * Feeds small configuration texts to the reader on a fake host, then checks the resulting Config,
 * the screen text and the stop code. A table of KeywordCase rows drives one loop over the
 * statement keywords; the tests after it cover what a single row cannot show, such as the order of
 * statements, the separate FileArea file, logging and the announcement areas with their Squish
 * lookup. The tests share the global Log(), so a log opened by one reading is closed before the
 * next. Expected screen texts lack the "!" that begins the reader's LogScreen formats.
 */
#include "config/read_configuration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "config/config_reader.h"
#include "config/testing/config_fixture.h"
#include "core/log.h"
// The area types and attribute bits of the configuration are the
// message-base library's; both headers must go into one file.
#include "msgapi/msg_area.h"

namespace zam {
namespace {

using testing::ConfigFixture;
using ::testing::HasSubstr;

// The point defaults to 0, so A(2, 5020, 2) is 2:5020/2 and A(1, 1, 1, 5) is 1:1/1.5.
FidoAddress A(int16_t zone, int16_t net, int16_t node, int16_t point = 0) {
  return FidoAddress{zone, net, node, point};
}

// A reading that reaches PostProcess without an AKA stops with kFatalConfig, so texts that should
// be usable begin with this line. It also makes 2:5020/1 the first AKA, which the zone rules of
// the later tests build on.
constexpr const char* kBase = "Address 2:5020/1\n";
// FromNode stands before AreaPath and so goes into the template, from which the new area gets it;
// without it CheckAnnounceAreas would stop the run. A statement that follows this setup changes
// announce_areas[0], the area at the back of the list.
constexpr const char* kAnnounceSetup =
    "FromNode 2:5020/1\nAreaPath C:\\MSG\\ANN\n";

// One keyword of the statement table: the setting it leaves alone, what a
// good statement does, and what a wrong one shows.
struct KeywordCase {
  // Compared byte for byte with ConfigStatementKeywords() at the end of the loop test, so it must
  // be spelled as in the reader's table, although the reader itself ignores case.
  const char* keyword;
  std::string setup;  // lines after kBase, before the statement
  std::string line;   // the statement; reads without any message
  // Null skips the reading without the statement, for a setup that is not usable on its own.
  std::function<void(Config&)> check_default;  // after kBase + setup
  std::function<void(Config&)> check_applied;  // after kBase + setup + line
  // May hold several lines: for MaxAreaCompile the first statement is good and only the second is
  // wrong.
  std::string bad = {};  // after kBase; empty when the statement has none
  std::string bad_screen = {};  // what the wrong statement shows
  bool bad_fatal = false;       // and whether it ends the run (exit 6)
};

// Each row is read after kBase and its own setup only, so the order of the rows does not matter. A
// keyword added to the reader's statement table needs a row here, or the loop test fails. The
// checks run after the whole reading, PostProcess included, so they see final values and not what
// the handler alone left behind.
std::vector<KeywordCase> KeywordCases() {
  return {
      {"StatusLog", "", "StatusLog C:\\ZAM\\ZAM.LOG",
       [](Config&) { EXPECT_FALSE(Log().is_open()); },
       [](Config&) { EXPECT_TRUE(Log().is_open()); }, "StatusLog",
       "Cfg Error: StatusLog\n"},
      {"SquishCfg", "", "SquishCfg C:\\ZAM\\SQUISH.CFG",
       [](Config& c) { EXPECT_EQ(c.squish_cfg, std::nullopt); },
       [](Config& c) { EXPECT_EQ(c.squish_cfg, "C:\\ZAM\\SQUISH.CFG"); },
       "SquishCfg", "Cfg Error: SquishCfg\n"},
      {"MaxPrm", "", "MaxPrm C:\\MAX\\MAX.PRM",
       [](Config& c) { EXPECT_EQ(c.max_prm, std::nullopt); },
       [](Config& c) { EXPECT_EQ(c.max_prm, "C:\\MAX\\MAX.PRM"); }, "MaxPrm",
       "Cfg Error: MaxPrm\n"},
      {"CompressCfg", "", "CompressCfg C:\\ZAM\\COMPRESS.CFG",
       [](Config& c) { EXPECT_EQ(c.compress_cfg, std::nullopt); },
       [](Config& c) { EXPECT_EQ(c.compress_cfg, "C:\\ZAM\\COMPRESS.CFG"); },
       "CompressCfg", "Cfg Error: CompressCfg\n"},
      {"FileBaseUpdate", "MaxPrm C:\\MAX\\MAX.PRM\n", "FileBaseUpdate",
       [](Config& c) { EXPECT_FALSE(c.file_base_update); },
       [](Config& c) { EXPECT_TRUE(c.file_base_update); }, "FileBaseUpdate",
       "Cfg Error: FileBaseUpdate\nMissing Max.Prm specification (MAXIMUS "
       "env. var. or MaxPrm statement).\n"},
      {"UniqueDmpLine", "", "UniqueDmpLine",
       [](Config& c) { EXPECT_EQ(c.unique_dmp_line, 0); },
       [](Config& c) { EXPECT_EQ(c.unique_dmp_line, 1); }},
      {"MsgSize", "", "MsgSize 20000",
       [](Config& c) { EXPECT_EQ(c.msg_size, 12288); },
       [](Config& c) { EXPECT_EQ(c.msg_size, 20000); }},
      {"MultiLineDesc", "", "MultiLineDesc 2 +",
       [](Config& c) {
         // -1 is the count without a statement, but a statement may give it too, as
         // MultiLineDescIsLoggedOnly does.
         EXPECT_EQ(c.multi_line_desc_count, -1);
         EXPECT_EQ(c.multi_line_desc_char, ' ');
       },
       [](Config& c) {
         EXPECT_EQ(c.multi_line_desc_count, 2);
         EXPECT_EQ(c.multi_line_desc_char, '+');
       },
       "MultiLineDesc many", "Cfg Error: MultiLineDesc many\n"},
      {"EchoTossLog", "", "EchoTossLog +C:\\ZAM\\TOSS.LOG",
       [](Config& c) { EXPECT_EQ(c.echo_toss_log.file_name(), std::nullopt); },
       [](Config& c) {
         // The "+" before the name in the statement is not part of the file name.
         EXPECT_EQ(c.echo_toss_log.file_name(), "C:\\ZAM\\TOSS.LOG");
       }},
      {"FileBone", "", "FileBone C:\\ZAM\\BONE.NA Sysop FileFix 2:5020/2 10/A",
       [](Config& c) { EXPECT_TRUE(c.file_bone.sources().empty()); },
       [](Config& c) {
         // ASSERT_EQ returns from the lambda when the size is wrong, so the index below never
         // reaches into an empty list. It leaves the lambda only: the loop goes on with the other
         // rows.
         ASSERT_EQ(c.file_bone.sources().size(), 1u);
         EXPECT_EQ(c.file_bone.sources()[0].address, A(2, 5020, 2));
       },
       "FileBone C:\\ZAM\\BONE.NA Sysop",
       "Cfg Error: FileBone C:\\ZAM\\BONE.NA Sysop\n"},
      {"ForwardWildReq", "", "ForwardWildReq",
       [](Config& c) { EXPECT_FALSE(c.forward_wild_req); },
       [](Config& c) { EXPECT_TRUE(c.forward_wild_req); }},
      {"AreaDescWrap", "", "AreaDescWrap 4 60",
       [](Config& c) {
         EXPECT_EQ(c.desc_wrapper.indent(), 0);
         EXPECT_EQ(c.desc_wrapper.width(), 1023);
       },
       [](Config& c) {
         // The first number is the indent and the second the width. The wrong statement asks for
         // an indent of 10 in a width of 5, which would leave no room for text.
         EXPECT_EQ(c.desc_wrapper.indent(), 4);
         EXPECT_EQ(c.desc_wrapper.width(), 60);
       },
       "AreaDescWrap 10 5", "Cfg Error: AreaDescWrap 10 5\n"},
      {"MaxAreaAdd", "", "MaxAreaAdd C:\\MAX\\FILEAREA.CTL 10/A Public Upl",
       [](Config& c) { EXPECT_FALSE(c.max_area.defined()); },
       [](Config& c) {
         EXPECT_TRUE(c.max_area.defined());
         // The division is the fourth argument. The wrong statement has "x" in the place of "10/A"
         // and defines nothing.
         EXPECT_EQ(c.max_area.division(), "Upl");
       },
       "MaxAreaAdd C:\\MAX\\FILEAREA.CTL x Public",
       "Cfg Error: MaxAreaAdd C:\\MAX\\FILEAREA.CTL x Public\n"},
      {"MaxAreaCompile", "", "MaxAreaCompile \"silt maxfile -x\" rest",
       [](Config& c) { EXPECT_EQ(c.max_area.compile_command(), ""); },
       [](Config& c) {
         // The quotes make three words one command, and "rest" after the closing quote is dropped.
         // The command can be given once: a second statement is reported as an error.
         EXPECT_EQ(c.max_area.compile_command(), "silt maxfile -x");
       },
       "MaxAreaCompile a\nMaxAreaCompile b", "Cfg Error: MaxAreaCompile b\n"},
      {"OutBound", "", "OutBound C:\\FIDO\\OUT\\",
       [](Config& c) { EXPECT_TRUE(c.outbounds.empty()); },
       [](Config& c) {
         ASSERT_EQ(c.outbounds.size(), 1u);
         EXPECT_EQ(c.outbounds[0].directory, "C:\\FIDO\\OUT");
         // 0 means that the statement named no zone; OutBoundZones shows which zones such an entry
         // serves.
         EXPECT_EQ(c.outbounds[0].zone, 0);
       },
       "OutBound", "Cfg Error: OutBound\n", true},
      {"TicHold", "", "TicHold C:\\FIDO\\HOLD",
       [](Config& c) { EXPECT_EQ(c.tic_hold, std::nullopt); },
       [](Config& c) { EXPECT_EQ(c.tic_hold, "C:\\FIDO\\HOLD\\"); }, "TicHold",
       "Cfg Error: TicHold\n", true},
      {"NewAreasPath", "", "NewAreasPath C:\\FILES\\NEW",
       [](Config& c) { EXPECT_EQ(c.new_areas_path, ""); },
       [](Config& c) { EXPECT_EQ(c.new_areas_path, "C:\\FILES\\NEW\\"); },
       "NewAreasPath", "Cfg Error: NewAreasPath\n", true},
      {"NewAreasFrom", "TicHold C:\\FIDO\\HOLD\n",
       "NewAreasFrom 2:5020/2 #2:5020/1 -030 C:\\FILES\\UP",
       [](Config& c) { EXPECT_TRUE(c.new_areas_from.empty()); },
       [](Config& c) {
         // The setup names a TicHold because PostProcess refuses a configuration with NewAreasFrom
         // entries and no place for the TICs.
         ASSERT_EQ(c.new_areas_from.size(), 1u);
         const NewAreasFromRec& r = c.new_areas_from[0];
         EXPECT_EQ(r.from, A(2, 5020, 2));
         // The address after "#" must be one of the AKAs. 2:5020/1 comes from kBase, so it is
         // accepted without a message.
         EXPECT_EQ(r.aka, A(2, 5020, 1));
         // "-030" is read in two parts: the first 0 sets the passthru flag, and the 30 after it is
         // the number of days.
         EXPECT_EQ(r.flags, kNewAreasPassthru);
         EXPECT_EQ(r.days, 30);
         EXPECT_EQ(r.directory, "C:\\FILES\\UP\\");
       },
       "NewAreasFrom 2:5020", "Cfg Error: NewAreasFrom 2:5020\n"},
      {"DescStart", "", "DescStart \"New:\" *.ZIP *.ARJ",
       [](Config& c) { EXPECT_TRUE(c.desc_starts.empty()); },
       [](Config& c) {
         ASSERT_EQ(c.desc_starts.size(), 1u);
         EXPECT_EQ(c.desc_starts[0].text, "New:");
         // The masks come out last first: the statement names *.ZIP before *.ARJ.
         EXPECT_EQ(c.desc_starts[0].masks,
                   (std::vector<std::string>{"*.ARJ", "*.ZIP"}));
       }},
      {"NoReplace", "NoReplace A*\n", "NoReplace B* C*",
       [](Config& c) {
         EXPECT_EQ(c.no_replace, std::vector<std::string>{"A*"});
       },
       [](Config& c) {
         // Both statements feed one list, and a new mask goes to the front: A* from the setup,
         // then B*, then C* give C*, B*, A*. A later statement adds to the list and does not
         // replace it.
         EXPECT_EQ(c.no_replace, (std::vector<std::string>{"C*", "B*", "A*"}));
       }},
      {"CheckCRC", "", "CheckCRC", [](Config& c) { EXPECT_FALSE(c.check_crc); },
       [](Config& c) { EXPECT_TRUE(c.check_crc); }},
      {"NoRaidBeforeHatch", "", "NoRaidBeforeHatch",
       [](Config& c) { EXPECT_FALSE(c.no_raid_before_hatch); },
       [](Config& c) { EXPECT_TRUE(c.no_raid_before_hatch); }},
      {"NoSecure", "", "NoSecure", [](Config& c) { EXPECT_TRUE(c.secure); },
       [](Config& c) { EXPECT_FALSE(c.secure); }},
      {"Touch", "", "Touch Write", [](Config& c) { EXPECT_EQ(c.touch, 0); },
       [](Config& c) { EXPECT_EQ(c.touch, 1); }, "Touch Sometimes",
       "Cfg Error: Touch Sometimes\n"},
      {"KillDate", "", "KillDate Write",
       [](Config& c) { EXPECT_EQ(c.kill_date, 0); },
       [](Config& c) { EXPECT_EQ(c.kill_date, 1); }, "KillDate Never",
       "Cfg Error: KillDate Never\n"},
      {"BusyFlags", "", "BusyFlags",
       [](Config& c) { EXPECT_FALSE(c.busy_flags); },
       [](Config& c) { EXPECT_TRUE(c.busy_flags); }},
      {"NetFile", "", "NetFile C:\\FIDO\\IN",
       [](Config& c) { EXPECT_TRUE(c.net_files.empty()); },
       [](Config& c) {
         EXPECT_EQ(c.net_files, std::vector<std::string>{"C:\\FIDO\\IN\\"});
       },
       "NetFile", "Cfg Error: NetFile\n"},
      {"Address", "", "Address 1:1/1.5",
       [](Config& c) { EXPECT_EQ(c.akas.size(), 1u); },
       [](Config& c) {
         // kBase already gave the first AKA, so the statement under test adds the second, at index
         // 1.
         ASSERT_EQ(c.akas.size(), 2u);
         EXPECT_EQ(c.akas.entries()[1], A(1, 1, 1, 5));
       },
       "Address 2:5020", "Cfg Error: Address 2:5020\n"},
      {"FromNode", "AreaPath C:\\MSG\\ANN\n", "FromNode 2:5020/7",
       nullptr,  // an area without FromNode is fatal; see MissingFromNode
       [](Config& c) {
         EXPECT_EQ(c.announce_areas[0].from_node, A(2, 5020, 7));
         // No ToNode was given, so CheckAnnounceAreas copies from_node after the file is read. It
         // therefore sees 2:5020/7 although FromNode came after the AreaPath line.
         EXPECT_EQ(c.announce_areas[0].to_node, A(2, 5020, 7));
       },
       "FromNode 2:5020", "Cfg Error: FromNode 2:5020\n"},
      {"ToNode", kAnnounceSetup, "ToNode 2:5020/9",
       [](Config& c) { EXPECT_EQ(c.announce_areas[0].to_node, A(2, 5020, 1)); },
       [](Config& c) { EXPECT_EQ(c.announce_areas[0].to_node, A(2, 5020, 9)); },
       "ToNode x", "Cfg Error: ToNode x\n"},
      {"From", kAnnounceSetup, "From Zam Robot",
       [](Config& c) { EXPECT_EQ(c.announce_areas[0].from_name, "ZAM"); },
       [](Config& c) {
         // Without quotes the value is the rest of the line, blanks included. With quotes, as in
         // the To row, it ends at the closing quote and "here" is dropped.
         EXPECT_EQ(c.announce_areas[0].from_name, "Zam Robot");
       }},
      {"To", kAnnounceSetup, "To \"All Sysops\" here",
       [](Config& c) { EXPECT_EQ(c.announce_areas[0].to_name, "All"); },
       [](Config& c) { EXPECT_EQ(c.announce_areas[0].to_name, "All Sysops"); }},
      {"Subj", kAnnounceSetup, "Subj New files",
       [](Config& c) {
         // The default texts are filled in by CheckAnnounceAreas and are not there while the
         // statements are read.
         EXPECT_EQ(c.announce_areas[0].subject, "Latest Uploads");
       },
       [](Config& c) { EXPECT_EQ(c.announce_areas[0].subject, "New files"); }},
      {"Origin", kAnnounceSetup, "Origin Our BBS",
       [](Config& c) {
         EXPECT_EQ(c.announce_areas[0].origin, std::nullopt);
         EXPECT_EQ(c.announce_areas[0].flags & kAnnounceOriginGiven, 0);
       },
       [](Config& c) {
         EXPECT_EQ(c.announce_areas[0].origin, "Our BBS");
         // This flag makes ResolveSquishAreas pass null for the origin, so the Squish
         // configuration cannot replace a text set for the area itself.
         EXPECT_NE(c.announce_areas[0].flags & kAnnounceOriginGiven, 0);
       }},
      {"Attr", kAnnounceSetup, "Attr PkxH",
       [](Config& c) { EXPECT_EQ(c.announce_areas[0].attributes, 0u); },
       [](Config& c) {
         // P, k and H set one bit each, in either case. The x adds no bit and gives no message.
         EXPECT_EQ(c.announce_areas[0].attributes,
                   kMsgPrivate | kMsgKillSent | kMsgHold);
       }},
      {"HighAsciiOk", kAnnounceSetup, "HighAsciiOk",
       [](Config& c) { EXPECT_EQ(c.announce_areas[0].high_ascii, 0); },
       [](Config& c) { EXPECT_EQ(c.announce_areas[0].high_ascii, 1); }},
      {"Prefix", kAnnounceSetup, "Prefix C:\\ZAM\\PRE.TXT",
       [](Config& c) {
         EXPECT_EQ(c.announce_areas[0].prefix_file, std::nullopt);
       },
       [](Config& c) {
         EXPECT_EQ(c.announce_areas[0].prefix_file, "C:\\ZAM\\PRE.TXT");
       }},
      {"Suffix", kAnnounceSetup, "Suffix C:\\ZAM\\SUF.TXT",
       [](Config& c) {
         EXPECT_EQ(c.announce_areas[0].suffix_file, std::nullopt);
       },
       [](Config& c) {
         EXPECT_EQ(c.announce_areas[0].suffix_file, "C:\\ZAM\\SUF.TXT");
       }},
      {"AreaPath", "FromNode 2:5020/1\n", "AreaPath C:\\MSG\\ANN",
       [](Config& c) { EXPECT_TRUE(c.announce_areas.empty()); },
       [](Config& c) {
         ASSERT_EQ(c.announce_areas.size(), 1u);
         EXPECT_EQ(c.announce_areas[0].tag, std::nullopt);
         // Without "-$" the path gains a backslash and the type is kAreaTypeMsg. With it, as in
         // the AreaTag row, the path stays without one and the type is kAreaTypeSquish.
         EXPECT_EQ(c.announce_areas[0].path, "C:\\MSG\\ANN\\");
         EXPECT_EQ(c.announce_areas[0].type, kAreaTypeMsg);
       },
       "AreaPath", "Cfg Error: AreaPath\n", true},
      {"AreaTag", "FromNode 2:5020/1\n", "AreaTag ANN C:\\MSG\\ANN -$",
       [](Config& c) { EXPECT_TRUE(c.announce_areas.empty()); },
       [](Config& c) {
         ASSERT_EQ(c.announce_areas.size(), 1u);
         EXPECT_EQ(c.announce_areas[0].tag, "ANN");
         EXPECT_EQ(c.announce_areas[0].path, "C:\\MSG\\ANN");
         // AreaTag adds the echo bit to the type that "-$" chose. An AreaTag without a path has to
         // be looked up in the Squish configuration, so it ends the run when no SquishCfg came
         // before it.
         EXPECT_EQ(c.announce_areas[0].type, kAreaTypeSquish | kAreaTypeEcho);
       },
       "AreaTag ANN", "Error: Cannot find \"SquishCfg\" before \"AreaTag\"\n",
       true},
      {"Announce", kAnnounceSetup, "Announce NET.* FILE.*",
       [](Config& c) {
         EXPECT_TRUE(c.announce_areas[0].announce_masks.empty());
       },
       [](Config& c) {
         // Announce counts only once an announcement area exists: before that HandleLine passes
         // over its table entry and the line ends as an unknown one. So the wrong statement is
         // well formed and merely lacks the setup; the same holds for NoAnnounce.
         EXPECT_EQ(c.announce_areas[0].announce_masks,
                   (std::vector<std::string>{"FILE.*", "NET.*"}));
       },
       "Announce NET.*",
       "Unknown or out of sequence config line:\nAnnounce NET.*\n"},
      {"NoAnnounce", kAnnounceSetup, "NoAnnounce PRIV.*",
       [](Config& c) {
         EXPECT_TRUE(c.announce_areas[0].no_announce_masks.empty());
       },
       [](Config& c) {
         EXPECT_EQ(c.announce_areas[0].no_announce_masks,
                   std::vector<std::string>{"PRIV.*"});
       },
       "NoAnnounce PRIV.*",
       "Unknown or out of sequence config line:\nNoAnnounce PRIV.*\n"},
      {"AutoLink", "", "AutoLink FileFix ZamFix",
       [](Config& c) { EXPECT_TRUE(c.auto_link_names.empty()); },
       [](Config& c) {
         // Names are put in front of the list like masks, so ZamFix comes before FileFix.
         EXPECT_EQ(c.auto_link_names,
                   (std::vector<std::string>{"ZamFix", "FileFix"}));
       }},
      {"NetMail", "", "NetMail C:\\MAIL\\NET\\ -$ -p2:5020/1.1",
       [](Config& c) { EXPECT_TRUE(c.netmail_areas.empty()); },
       [](Config& c) {
         ASSERT_EQ(c.netmail_areas.size(), 1u);
         // "-$" makes this a Squish area, so the trailing backslash goes. Without "-$" one is
         // added, as NetmailAreaForZone shows with C:\NET1\.
         EXPECT_EQ(c.netmail_areas[0].path, "C:\\MAIL\\NET");
         EXPECT_EQ(c.netmail_areas[0].type, kAreaTypeSquish);
         // The address comes from -p, point included, and need not be one of the AKAs: kBase has
         // only 2:5020/1 without a point.
         EXPECT_EQ(c.netmail_areas[0].address, A(2, 5020, 1, 1));
       },
       "NetMail C:\\MAIL\\NET -x", "Cfg Error: NetMail C:\\MAIL\\NET -x\n",
       true},
      {"KillReceived", "", "KillReceived",
       [](Config& c) { EXPECT_FALSE(c.kill_received); },
       [](Config& c) { EXPECT_TRUE(c.kill_received); }},
      {"HelpFile", "", "HelpFile C:\\ZAM\\HELP.TXT",
       [](Config& c) { EXPECT_EQ(c.help_file, std::nullopt); },
       [](Config& c) { EXPECT_EQ(c.help_file, "C:\\ZAM\\HELP.TXT"); }},
      {"ProtArea", "", "ProtArea NET.* 100/A1",
       [](Config& c) { EXPECT_TRUE(c.prot_areas.empty()); },
       [](Config& c) {
         ASSERT_EQ(c.prot_areas.size(), 1u);
         EXPECT_EQ(c.prot_areas[0].mask, "NET.*");
         EXPECT_EQ(c.prot_areas[0].level, 100);
         // Each of the two key characters after the slash sets its own bit: 0x101 is bits 0 and 8.
         EXPECT_EQ(c.prot_areas[0].keys, 0x101u);
       }},
      {"TagFwd", "", "TagFwd SRC DST *.ZIP",
       [](Config& c) { EXPECT_TRUE(c.tag_fwds.empty()); },
       [](Config& c) { EXPECT_EQ(c.tag_fwds.size(), 1u); }, "TagFwd SRC",
       "Cfg Error: TagFwd SRC\n"},
      {"FileLink", "", "FileLink 2:5020/2 Secret IH",
       [](Config& c) { EXPECT_TRUE(c.file_links.empty()); },
       [](Config& c) {
         ASSERT_EQ(c.file_links.size(), 1u);
         // The wrong statement shows eight stars for a password of six letters, so the message
         // gives away neither the word nor its length.
         EXPECT_EQ(c.file_links[0].password, "Secret");
       },
       "FileLink 2:5020/2 Secret X",
       "Cfg Error: \"FileLink 2:5020/2 ******** X\"\n"},
  };
}

class ReadConfigurationTest : public ConfigFixture {
 protected:
  ReadConfigurationTest() {
    // The SquishCfg row needs this file: ResolveSquishAreas reads the Squish configuration
    // whenever one is named, even if no area asks for a tag. MissingFromNode uses its ANN area and
    // its address as well.
    host().WriteFile("C:\\ZAM\\SQUISH.CFG",
                     "Address 2:5020/1\nEchoArea ANN C:\\MAIL\\ANN -$\n");
    // NetFile leaves out a directory that does not exist and says so, which would break the
    // NetFile row.
    host().MakeDirs("C:\\FIDO\\IN");
  }
  // Reads kBase + `text`, expecting it to be usable.
  void ReadOk(const std::string& text) {
    RunStatus status = Read(std::string(kBase) + text);
    // A failed ASSERT here leaves only this helper; the calling test goes on with its own checks.
    // The screen text is added because it usually names the statement that stopped the reading.
    ASSERT_FALSE(status.stopped()) << screen();
  }
};

// A row is read up to three times: the setup alone, the setup with the good statement, and kBase
// with the wrong one. The readings must not touch each other, so each starts from a fresh Config,
// a cleared screen where it is compared, and a closed log.
TEST_F(ReadConfigurationTest, EveryKeywordItsDefaultEffectAndError) {
  std::set<std::string> covered;
  for (const KeywordCase& c : KeywordCases()) {
    SCOPED_TRACE(c.keyword);
    covered.insert(c.keyword);
    if (c.check_default) {
      ReadOk(c.setup);
      c.check_default(config());
      Log().Close();
    }
    // Screen output adds up over the readings. Cleared here, the check below sees only the
    // messages of the setup and the good statement, and there must be none.
    host().ClearOutput();
    ReadOk(c.setup + c.line + "\n");
    c.check_applied(config());
    EXPECT_EQ(screen(), "");
    // The StatusLog row has just opened the log. Left open, it would make a later StatusLog do
    // nothing and would take the messages of the following rows.
    Log().Close();
    if (c.bad.empty()) continue;
    host().ClearOutput();
    // The setup is left out on purpose: for FileBaseUpdate, Announce and NoAnnounce its absence is
    // the very error under test.
    RunStatus status = Read(std::string(kBase) + c.bad + "\n");
    EXPECT_EQ(screen(), c.bad_screen);
    // Most wrong statements are reported and the reading goes on to a usable configuration; only
    // rows with bad_fatal end the run.
    EXPECT_EQ(status.stopped(), c.bad_fatal);
    if (c.bad_fatal) {
      EXPECT_EQ(status.code(), ExitCode::kFatalConfig);
    }
  }
  for (std::string_view keyword : ConfigStatementKeywords()) {
    EXPECT_TRUE(covered.count(std::string(keyword))) << keyword;
  }
  // The loop above finds keywords without a row; the equal sizes then rule out a row whose keyword
  // is not in the table. TicAreaCfg and FileArea have no rows, because HandleLine deals with them
  // outside the table.
  EXPECT_EQ(covered.size(), ConfigStatementKeywords().size());
}

// A ";" begins a remark even directly after a word, but not inside quotes. Lines that are empty or
// hold only a remark have no keyword and pass silently, and a tab separates words as a blank does.
TEST_F(ReadConfigurationTest, KeywordsInAnyCaseCommentsAndQuotes) {
  ReadOk(
      "address 1:1/1 ; the second AKA\n"
      "ADDRESS 1:1/2;no blank before the remark\n"
      "   ; only a remark\n"
      "\n"
      "\tFromNode\t2:5020/1\n"
      "From \"Zam; the robot\" ; remark\n"
      "AreaPath C:\\MSG\\ANN\n");
  // One AKA from kBase and two from the text; the remark joined to 1:1/2 did not spoil the
  // address.
  EXPECT_EQ(config().akas.size(), 3u);
  EXPECT_EQ(config().akas.entries()[2], A(1, 1, 2));
  EXPECT_EQ(config().announce_areas[0].from_name, "Zam; the robot");
  EXPECT_EQ(screen(), "");
}

TEST_F(ReadConfigurationTest, MsgSizeHasAFloor) {
  ReadOk("MsgSize 4000\n");
  // 4000 is raised to 8192 without a message.
  EXPECT_EQ(config().msg_size, 8192);
  ReadOk("MsgSize\n");
  // A statement without a number gives the floor as well, and not the 12288 that holds when there
  // is no statement.
  EXPECT_EQ(config().msg_size, 8192);
}

// Touch alone gives 2, Write gives 1, and Write with Creation gives 3. A wrong word is reported
// but does not end the statement: "Sometimes Write" still yields 1, and "Sometimes" alone falls
// back to the 2 of a bare Touch.
TEST_F(ReadConfigurationTest, TouchWords) {
  struct Case {
    const char* line;
    uint8_t touch;
    bool error;
  } cases[] = {
      {"Touch", 2, false},
      {"Touch Write", 1, false},
      {"Touch write CREATION", 3, false},
      {"Touch Sometimes", 2, true},
      {"Touch Sometimes Write", 1, true},
  };
  for (const Case& c : cases) {
    host().ClearOutput();
    ReadOk(std::string(c.line) + "\n");
    EXPECT_EQ(config().touch, c.touch) << c.line;
    EXPECT_EQ(screen().empty(), !c.error) << c.line;
  }
}

TEST_F(ReadConfigurationTest, MultiLineDescIsLoggedOnly) {
  ReadOk("StatusLog C:\\ZAM\\ZAM.LOG\nMultiLineDesc 2\nMultiLineDesc -1 x\n");
  // The last statement wins for both values, though only the first one, with a count of 2 and the
  // default blank, leaves a line in the log.
  EXPECT_EQ(config().multi_line_desc_count, -1);
  EXPECT_EQ(config().multi_line_desc_char, 'x');
  Log().Close();
  std::string log = host().ReadFile("C:\\ZAM\\ZAM.LOG").value_or("");
  EXPECT_THAT(log, HasSubstr("ZAM  Using MultiLineDesc 2 ' '"));
  EXPECT_EQ(log.find("MultiLineDesc -1"), std::string::npos);
  EXPECT_EQ(screen(), "");
}

TEST_F(ReadConfigurationTest, StatusLogOnlyWhenNoLogIsOpen) {
  ASSERT_TRUE(Log().Open("C:\\ZAM\\FIRST.LOG"));  // as -l does
  ReadOk("StatusLog C:\\ZAM\\SECOND.LOG\n");
  EXPECT_FALSE(host().Exists("C:\\ZAM\\SECOND.LOG"));
  Log().Close();

  // Within one configuration the first StatusLog wins by the same rule: the log it opened is still
  // open when the second is read.
  ReadOk("StatusLog C:\\ZAM\\ONE.LOG\nStatusLog C:\\ZAM\\TWO.LOG\n");
  EXPECT_TRUE(host().Exists("C:\\ZAM\\ONE.LOG"));
  EXPECT_FALSE(host().Exists("C:\\ZAM\\TWO.LOG"));
  Log().Close();

  host().FailOpen("BAD.LOG", IoError::kAccessDenied, FakeHost::kAlways);
  host().ClearOutput();
  // StatusLog comes before Address here, so this does not use kBase. HandleLine stops at the first
  // line, and the result is kLogOpen and not the fatal code for a missing Address.
  RunStatus status = Read("StatusLog C:\\ZAM\\BAD.LOG\nAddress 2:5020/1\n");
  EXPECT_TRUE(status.stopped());
  EXPECT_EQ(status.code(), ExitCode::kLogOpen);
  EXPECT_EQ(screen(), "\nError opening C:\\ZAM\\BAD.LOG !\n\n");
}

TEST_F(ReadConfigurationTest, StatusLogNamingAConfigurationFileGetsNothing) {
  // Logging into a file being read would make it grow without end: the
  // log holds its lines until every configuration file is known.
  struct Case {
    const char* name;
    // The log name is always spelled unlike the configuration's own path, in lower case or with a
    // ".\" step, so comparing the plain strings would not find that both are one file.
    std::string main;
  } cases[] = {
      {"the main file", "StatusLog c:\\zam\\zam.cfg\nTouch Bad\n"},
      {"TicAreaCfg after it",
       "StatusLog C:\\ZAM\\.\\AREAS.CFG\nTicAreaCfg C:\\ZAM\\AREAS.CFG\n"},
      {"TicAreaCfg before it",
       "TicAreaCfg C:\\ZAM\\AREAS.CFG\nStatusLog c:\\zam\\areas.cfg\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The unknown line causes a message while this file is being read. If the protection failed,
    // that message would end up in the file, and the comparison below would show it.
    host().WriteFile("C:\\ZAM\\AREAS.CFG", "Bogus line\n");
    const std::string text = c.main + "Address 2:5020/1\n";
    (void)Read(text);
    // The second case is the hard one: the log is named before TicAreaCfg tells that the same file
    // is a configuration, so nothing may be written until then.
    EXPECT_EQ(Log().Admit(0), LogWriter::AdmitResult::kProtected);
    Log().Close();
    EXPECT_EQ(host().ReadFile("C:\\ZAM\\ZAM.CFG").value_or(""), text);
    EXPECT_EQ(host().ReadFile("C:\\ZAM\\AREAS.CFG").value_or(""),
              "Bogus line\n");
  }
}

TEST_F(ReadConfigurationTest, ErrorsGoToTheLogOnceItIsOpen) {
  // The first Touch error comes before StatusLog and is not carried over into the log; only the
  // second is found there. Both are plain errors, so the reading stays usable.
  ReadOk("Touch Before\nStatusLog C:\\ZAM\\ZAM.LOG\nTouch After\n");
  // ZAM.LOG is not one of the configuration files, so the held lines may be written, unlike the
  // kProtected result in the test above.
  EXPECT_EQ(Log().Admit(0), LogWriter::AdmitResult::kWriting);
  Log().Close();
  std::string log = host().ReadFile("C:\\ZAM\\ZAM.LOG").value_or("");
  EXPECT_EQ(log.find("Touch Before"), std::string::npos);
  EXPECT_THAT(log, HasSubstr("ZAM  Cfg Error: Touch After"));
}

TEST_F(ReadConfigurationTest, MaxPrmDuplicatesAndTheEnvironment) {
  ReadOk("MaxPrm C:\\MAX\\ONE\nMaxPrm C:\\MAX\\TWO\n");
  // The first MaxPrm stays, and the second causes only a warning.
  EXPECT_EQ(config().max_prm, "C:\\MAX\\ONE");
  EXPECT_EQ(screen(), "Warning: Duplicate specification for MaxPrm\n");

  // The environment counts as an earlier specification. It lets FileBaseUpdate pass before any
  // MaxPrm statement, and it turns the one MaxPrm that follows into a duplicate, which is ignored
  // with the same warning.
  host().SetEnv("MAXIMUS", "D:\\MAX\\MAX.PRM");
  host().ClearOutput();
  ReadOk("FileBaseUpdate\nMaxPrm C:\\MAX\\ONE\n");
  EXPECT_TRUE(config().file_base_update);
  EXPECT_EQ(config().max_prm, "D:\\MAX\\MAX.PRM");
  EXPECT_EQ(screen(), "Warning: Duplicate specification for MaxPrm\n");
}

TEST_F(ReadConfigurationTest, NetFileThatDoesNotExist) {
  ReadOk("NetFile C:\\FIDO\\NONE\nNetFile C:\\FIDO\\IN\\\n");
  // A missing directory is reported and left out but is not fatal. The second path already ends in
  // a backslash and does not get another.
  EXPECT_EQ(config().net_files, std::vector<std::string>{"C:\\FIDO\\IN\\"});
  EXPECT_EQ(screen(), "NetFile C:\\FIDO\\NONE\\ does not exist !\n");
}

TEST_F(ReadConfigurationTest, OutBoundZones) {
  ReadOk(
      "Address 1:1/1\nOutBound C:\\OUT\nOutBound C:\\OUT1 1\n"
      "OutBound C:\\OUT3 3\n");
  ASSERT_EQ(config().outbounds.size(), 3u);
  // Reverse order: the last statement first.
  EXPECT_EQ(config().outbounds[0].directory, "C:\\OUT3");
  // Zone 1 has an entry of its own. Zones 2 and 7 have none, so both get C:\OUT, the entry without
  // a zone, although it is last in the list.
  EXPECT_EQ(config().OutboundFor(1)->directory, "C:\\OUT1");
  EXPECT_EQ(config().OutboundFor(2)->directory, "C:\\OUT");
  EXPECT_EQ(config().OutboundFor(7)->directory, "C:\\OUT");

  // With 2:5020/1 as the only AKA these end the run: a first OutBound for zone 1, a second one
  // without a zone, and one for zone 2 after the one without a zone.
  struct Case {
    const char* text;
    const char* screen;
  } fatal[] = {
      {"OutBound C:\\OUT 1\n", "Cfg Error: OutBound C:\\OUT 1\n"},
      {"OutBound C:\\OUT\nOutBound C:\\OUT0\n",
       "Cfg Error: OutBound C:\\OUT0\n"},
      {"OutBound C:\\OUT\nOutBound C:\\OUT2 2\n",
       "Cfg Error: OutBound C:\\OUT2 2\n"},
  };
  for (const Case& c : fatal) {
    host().ClearOutput();
    RunStatus status = Read(std::string(kBase) + c.text);
    EXPECT_EQ(status.code(), ExitCode::kFatalConfig) << c.text;
    EXPECT_TRUE(status.stopped());
    EXPECT_EQ(screen(), c.screen);
  }
}

TEST_F(ReadConfigurationTest, OutBoundAndNetMailNeedAnAddressFirst) {
  // Read is used directly because ReadOk would put the Address of kBase in front. The Address that
  // follows OutBound comes too late, since the statement is judged when its line is read.
  RunStatus status = Read("OutBound C:\\OUT\nAddress 2:5020/1\n");
  EXPECT_EQ(status.code(), ExitCode::kFatalConfig);
  EXPECT_EQ(screen(), "Address must be defined before OutBound !\n");
  host().ClearOutput();
  status = Read("NetMail C:\\NET\nAddress 2:5020/1\n");
  EXPECT_EQ(status.code(), ExitCode::kFatalConfig);
  EXPECT_EQ(screen(), "Address must be defined before NetMail !\n");
  // A NetMail without its path is only an error.
  host().ClearOutput();
  ReadOk("NetMail\n");
  EXPECT_EQ(screen(), "Cfg Error: NetMail\n");
}

TEST_F(ReadConfigurationTest, NetmailAreaForZone) {
  ReadOk("Address 1:1/1\nNetMail C:\\NET2\nNetMail C:\\NET1 -p1:1/1\n");
  // -p1:1/1 makes NET1 the area of zone 1. NET2, without -p, serves zone 2 and also zone 3, for
  // which no area was named.
  EXPECT_EQ(config().NetmailAreaForZone(1)->path, "C:\\NET1\\");
  EXPECT_EQ(config().NetmailAreaForZone(2)->path, "C:\\NET2\\");
  EXPECT_EQ(config().NetmailAreaForZone(3)->path, "C:\\NET2\\");
  host().ClearOutput();
  // An address after -p without a node number is fatal, like an unknown option of NetMail.
  RunStatus status = Read(std::string(kBase) + "NetMail C:\\NET -p2:5020\n");
  EXPECT_EQ(status.code(), ExitCode::kFatalConfig);
}

TEST_F(ReadConfigurationTest, NewAreasFromUsesTheDirectoryKnownSoFar) {
  ReadOk(
      "TicHold C:\\HOLD\n"
      "NewAreasFrom 2:5020/2\n"
      "NewAreasPath C:\\FILES\\NEW\n"
      "NewAreasFrom 2:5020/3 #9:9/9 -0x\n"
      "NewAreasFrom\n");
  // Mistakes in the options of the second statement do not drop its entry. The last statement,
  // with no address at all, adds nothing and gives no message.
  ASSERT_EQ(config().new_areas_from.size(), 2u);
  // The directory is taken when the statement is read. NewAreasPath comes only afterwards, so this
  // entry keeps an empty one and the next gets C:\FILES\NEW\.
  EXPECT_EQ(config().new_areas_from[0].directory, "");
  EXPECT_EQ(config().new_areas_from[1].directory, "C:\\FILES\\NEW\\");
  EXPECT_EQ(config().new_areas_from[1].aka, std::nullopt);
  // In "-0x" the 0 is taken before the unknown x is reported, so the passthru flag stays set.
  EXPECT_EQ(config().new_areas_from[1].flags, kNewAreasPassthru);
  EXPECT_EQ(screen(),
            "Cfg Error: undefined AKA in \"NewAreasFrom 2:5020/3 #9:9/9 "
            "-0x\"\n"
            "Cfg Error: undefined flag x in \"NewAreasFrom 2:5020/3 #9:9/9 "
            "-0x\"\n");
}

TEST_F(ReadConfigurationTest, GlobalStatementAfterFileAreaIsOutOfSequence) {
  ReadOk(
      "TicHold C:\\HOLD\n"
      "FileLink 2:5020/2 pw I\n"
      "FileArea ONE C:\\FILES\\ONE * 2\n"
      "FileLink 2:5020/3 secret I\n"
      "CheckCRC\n"
      "FileArea TWO C:\\FILES\\TWO * 2\n");
  // The first FileArea sets the section to kFileAreas. From then on HandleLine skips the statement
  // table, so the FileLink and CheckCRC lines are reported and change nothing, while FileArea TWO
  // is still read.
  EXPECT_EQ(config().file_areas.size(), 2u);
  EXPECT_EQ(config().file_links.size(), 1u);
  EXPECT_FALSE(config().check_crc);
  // The password of the refused FileLink is masked too: the line goes through RedactLine although
  // no handler has looked at it.
  EXPECT_EQ(screen(),
            "Unknown or out of sequence config line:\n"
            "FileLink 2:5020/3 ******** I\n"
            "Unknown or out of sequence config line:\n"
            "CheckCRC\n");
  // Without TicAreaCfg the areas live in the main file, and the path says so.
  EXPECT_EQ(config().file_area_file, kConfigPath);
  EXPECT_FALSE(config().separate_file_area_file);
}

TEST_F(ReadConfigurationTest, TicAreaCfgIsReadAfterTheWholeMainFile) {
  host().WriteFile("C:\\ZAM\\AREAS.CFG",
                   "; the areas\n"
                   "FileArea ONE C:\\FILES\\ONE * 2 3\n"
                   "FileLink 2:5020/9 pw I\n"
                   "fILEaREA TWO C:\\FILES\\TWO I\n");
  ReadOk(
      "TicHold C:\\HOLD\n"
      "FileLink 2:5020/2 pw I\n"
      "TicAreaCfg C:\\ZAM\\AREAS.CFG\n"
      "FileArea MAIN C:\\FILES\\MAIN * 2\n"
      "FileLink 2:5020/3 pw O\n"  // still global: read before the areas
      "TicAreaCfg C:\\ZAM\\OTHER.CFG\n");
  // Both come from AREAS.CFG. MAIN is refused because TicAreaCfg moved the section to kSeparate,
  // where a FileArea in the main file no longer counts.
  ASSERT_EQ(config().file_areas.size(), 2u);
  EXPECT_EQ(config().file_areas[0].tag, "ONE");
  // The links 2 and 3 of ONE are both known although FileLink 2:5020/3 stands after TicAreaCfg:
  // the separate file is opened only in PostProcess, when the main file is finished.
  EXPECT_EQ(config().file_areas[0].links.size(), 2u);
  EXPECT_EQ(config().file_areas[1].tag, "TWO");
  // The second TicAreaCfg is refused because the section is no longer kGlobal, so the first name
  // stays.
  EXPECT_EQ(config().file_area_file, "C:\\ZAM\\AREAS.CFG");
  EXPECT_TRUE(config().separate_file_area_file);
  // The messages follow the order of reading, the main file first. The separate file takes only
  // FileArea lines and has its own wording, on one line.
  EXPECT_EQ(screen(),
            "Unknown or out of sequence config line:\n"
            "FileArea MAIN C:\\FILES\\MAIN * 2\n"
            "Unknown or out of sequence config line:\n"
            "TicAreaCfg C:\\ZAM\\OTHER.CFG\n"
            "Unknown config line: FileLink 2:5020/9 ******** I\n");
}

TEST_F(ReadConfigurationTest, TicAreaCfgWithoutNameOrFile) {
  // A TicAreaCfg without a name is reported but still switches to kSeparate, so the FileArea after
  // it is refused. With no area left, the missing TicHold does no harm and the reading is usable.
  ReadOk("TicAreaCfg\nFileArea A C:\\A I\n");
  EXPECT_TRUE(config().file_areas.empty());
  EXPECT_EQ(screen(),
            "Cfg Error: TicAreaCfg\n"
            "Unknown or out of sequence config line:\n"
            "FileArea A C:\\A I\n");
  host().ClearOutput();
  RunStatus status =
      Read(std::string(kBase) + "TicAreaCfg C:\\ZAM\\NONE.CFG\n");
  EXPECT_EQ(status.code(), ExitCode::kConfigNotFound);
  EXPECT_EQ(screen(), "\nC:\\ZAM\\NONE.CFG not found !\n\n");
}

TEST_F(ReadConfigurationTest, MainFileNotFound) {
  // Calls ReadConfiguration itself, because Read writes the text to the configuration path first
  // and the file would then exist.
  Config config;
  RunStatus status = ReadConfiguration("C:\\ZAM\\NONE.CFG", &config);
  EXPECT_EQ(status.code(), ExitCode::kConfigNotFound);
  EXPECT_EQ(screen(), "\nC:\\ZAM\\NONE.CFG not found !\n\n");
}

TEST_F(ReadConfigurationTest, UnknownKeyword) {
  // A misspelled keyword is not fatal by itself. The reading stays usable only because kBase holds
  // a correct Address.
  ReadOk("Adress 2:5020/1\n");
  EXPECT_EQ(screen(),
            "Unknown or out of sequence config line:\nAdress 2:5020/1\n");
}

TEST_F(ReadConfigurationTest, ConfigurationWithoutAddressIsRefused) {
  // Without kBase no AKA is defined, and PostProcess stops before it looks at anything else.
  RunStatus status = Read("CheckCRC\n");
  EXPECT_EQ(status.code(), ExitCode::kFatalConfig);
  EXPECT_EQ(screen(), "Error: No Address statement in C:\\ZAM\\ZAM.CFG !\n");
}

TEST_F(ReadConfigurationTest, FileAreasWithoutTicHoldAreRefused) {
  RunStatus status = Read(std::string(kBase) + "FileArea A C:\\A I\n");
  EXPECT_EQ(status.code(), ExitCode::kFatalConfig);
  EXPECT_EQ(screen(),
            "Error: No TicHold statement in C:\\ZAM\\ZAM.CFG, needed by the "
            "file areas !\n");
  host().ClearOutput();
  // NewAreasFrom alone needs TicHold as well, even with no file area defined.
  status = Read(std::string(kBase) + "NewAreasFrom 2:5020/2\n");
  EXPECT_EQ(status.code(), ExitCode::kFatalConfig);
  ReadOk("");  // no areas, no TicHold needed
}

TEST_F(ReadConfigurationTest, FileLinkBeforeAddressGetsItsAkaLater) {
  RunStatus status =
      Read("FileLink 1:5/5 pw I\nAddress 2:5020/1\nAddress 1:1/1\n");
  ASSERT_FALSE(status.stopped());
  // When the FileLink was read there was no AKA to choose from, so the choice waited for
  // PostProcess. It gives 1:1/1, in the link's own zone, and not 2:5020/1, the first in the table.
  EXPECT_EQ(config().file_links[0].aka, A(1, 1, 1));
  EXPECT_FALSE(config().file_links[0].aka_pending);
}

TEST_F(ReadConfigurationTest, DerivedFileNames) {
  ReadOk("");
  // The new extension takes the place of .CFG; a name without an extension, such as NODECFG below,
  // has it added at the end.
  EXPECT_EQ(config().saved_attach_file, "C:\\ZAM\\ZAM.SAV");
  EXPECT_EQ(config().forward_request_file, "C:\\ZAM\\ZAM.FWD");
  host().WriteFile("C:\\ZAM\\NODECFG", kBase);
  Config config;
  ASSERT_FALSE(ReadConfiguration("C:\\ZAM\\NODECFG", &config).stopped());
  EXPECT_EQ(config.saved_attach_file, "C:\\ZAM\\NODECFG.SAV");
  EXPECT_EQ(config.forward_request_file, "C:\\ZAM\\NODECFG.FWD");
  EXPECT_EQ(config.config_file, "C:\\ZAM\\NODECFG");
}

// --- Announcement areas ---

TEST_F(ReadConfigurationTest, TemplateServesLaterAreasNotThePreviousOne) {
  // FromNode and Origin come before any area and go into the template. The second FromNode and
  // Subj follow AreaPath, so they change area ONE only. AreaTag TWO then starts from the template
  // again, not from ONE.
  ReadOk(
      "FromNode 2:5020/1\n"
      "Origin Template origin\n"
      "AreaPath C:\\MSG\\ONE\n"
      "FromNode 2:5020/5\n"
      "Subj Only one\n"
      "AreaTag TWO C:\\MSG\\TWO\n");
  ASSERT_EQ(config().announce_areas.size(), 2u);
  const AnnounceArea& one = config().announce_areas[0];
  const AnnounceArea& two = config().announce_areas[1];
  EXPECT_EQ(one.from_node, A(2, 5020, 5));
  EXPECT_EQ(one.subject, "Only one");
  EXPECT_EQ(two.from_node, A(2, 5020, 1));
  EXPECT_EQ(two.to_node, A(2, 5020, 1));
  EXPECT_EQ(two.subject, "Latest Uploads");
  // The text is copied from the template, but its "given" flag is not, as the last check shows.
  // The Squish configuration could therefore still replace this origin if the area were looked up
  // there.
  EXPECT_EQ(two.origin, "Template origin");
  EXPECT_EQ(two.type, kAreaTypeMsg | kAreaTypeEcho);
  // Only the known bits come from the template.
  EXPECT_EQ(two.flags, kAnnounceFromNodeKnown);
}

TEST_F(ReadConfigurationTest, SquishResolution) {
  host().WriteFile("C:\\ZAM\\SQUISH.CFG",
                   "Address 2:5020/100\n"
                   "EchoArea ECHO C:\\MAIL\\ECHO -$\n"
                   "NetArea NET C:\\MAIL\\NET -p2:5020/100.1\n"
                   "NetArea OWN C:\\MAIL\\OWN\n");
  // The first three values form the template. Those after AreaTag OWN belong to that area alone,
  // and GONE, which starts from the template again, is not in the Squish file.
  ReadOk(
      "SquishCfg C:\\ZAM\\SQUISH.CFG\n"
      "FromNode 2:5020/1\n"
      "Origin Template origin\n"
      "Attr K\n"
      "AreaTag ECHO\n"
      "AreaTag NET\n"
      "AreaTag OWN\n"
      "FromNode 2:5020/7\n"
      "Origin Own origin\n"
      "Attr C\n"
      "AreaTag GONE\n");
  EXPECT_EQ(screen(), "Warning: \"GONE\" not found !\n");
  // GONE got no path from the lookup, so CheckAnnounceAreas removes it after the warning and the
  // run goes on.
  ASSERT_EQ(config().announce_areas.size(), 3u);
  const AnnounceArea& echo = config().announce_areas[0];
  const AnnounceArea& net = config().announce_areas[1];
  const AnnounceArea& own = config().announce_areas[2];
  EXPECT_EQ(echo.path, "C:\\MAIL\\ECHO");
  EXPECT_EQ(echo.type, 0x82);
  EXPECT_EQ(echo.from_node, A(2, 5020, 100));  // the Squish address wins
  // The Squish file gives no origin for the echo area, so the template's text stays, as do its
  // attributes.
  EXPECT_EQ(echo.origin, "Template origin");
  EXPECT_EQ(echo.attributes, kMsgKillSent);
  EXPECT_EQ(net.type, 0x01);
  EXPECT_EQ(net.from_node, A(2, 5020, 100, 1));
  // to_node is copied only after the Squish lookup, so it follows the address from -p, point
  // included, and not the template's FromNode.
  EXPECT_EQ(net.to_node, A(2, 5020, 100, 1));
  // For the net area the lookup does change both values: the template's origin is cleared, and its
  // K gives way to kMsgPrivate. This is possible because neither was set for the area itself.
  EXPECT_EQ(net.origin, std::nullopt);
  EXPECT_EQ(net.attributes, kMsgPrivate);
  // Statements after its own AreaTag keep what the area set.
  EXPECT_EQ(own.from_node, A(2, 5020, 7));
  EXPECT_EQ(own.origin, "Own origin");
  EXPECT_EQ(own.attributes, kMsgCrash);
}

TEST_F(ReadConfigurationTest, SquishProblemsAreFatal) {
  struct Case {
    const char* squish;  // nullptr: no file
    // An included file that is missing gets the same message as a missing main file. A file that
    // includes itself ends with the general message instead of being read again and again.
    const char* screen;
  } cases[] = {
      {nullptr, "Error: cannot access Squish configuration file(s)\n"},
      {"EchoArea ANN C:\\ANN\nAddress 2:5020/1\n",
       "Error in Squish configuration: cannot find Address before Area "
       "definitions\n"},
      {"Address 2:5020/1\nInclude C:\\ZAM\\NONE.CFG\n",
       "Error: cannot access Squish configuration file(s)\n"},
      {"Address 2:5020/1\nInclude C:\\ZAM\\SQUISH.CFG\n",
       "Error in Squish configuration\n"},
  };
  for (const Case& c : cases) {
    // The fixture's constructor wrote this file, so the case without one has to remove it first.
    if (c.squish == nullptr) {
      (void)host().Remove("C:\\ZAM\\SQUISH.CFG");
    } else {
      host().WriteFile("C:\\ZAM\\SQUISH.CFG", c.squish);
    }
    host().ClearOutput();
    RunStatus status = Read(std::string(kBase) +
                            "SquishCfg C:\\ZAM\\SQUISH.CFG\n"
                            "FromNode 2:5020/1\nAreaTag ANN\n");
    EXPECT_EQ(status.code(), ExitCode::kFatalConfig) << c.screen;
    EXPECT_EQ(screen(), c.screen);
  }
}

TEST_F(ReadConfigurationTest, MissingFromNode) {
  RunStatus status = Read(std::string(kBase) + "AreaPath C:\\MSG\\ANN\n");
  EXPECT_EQ(status.code(), ExitCode::kFatalConfig);
  // An area without a tag is named by its path, shown with the backslash that AreaPath added; the
  // next reading shows that a tag is preferred.
  EXPECT_EQ(screen(), "Error: Missing FromNode for C:\\MSG\\ANN\\\n");
  host().ClearOutput();
  status = Read(std::string(kBase) + "AreaTag ANN C:\\MSG\\ANN\n");
  EXPECT_EQ(screen(), "Error: Missing FromNode for ANN\n");
  // A Squish area gets its FromNode from the Squish configuration.
  host().ClearOutput();
  ReadOk("SquishCfg C:\\ZAM\\SQUISH.CFG\nAreaTag ANN\n");
  // ResolveSquishAreas marks the FromNode of a looked-up area as known, so the check passes
  // without a FromNode statement. The address is that of the fixture's SQUISH.CFG.
  EXPECT_EQ(config().announce_areas[0].from_node, A(2, 5020, 1));
}

TEST_F(ReadConfigurationTest, DollarInThePlaceOfThePathDropsTheArea) {
  ReadOk("FromNode 2:5020/1\nAreaPath -$\nAreaPath C:\\MSG\\OK -$\n");
  // The first area has no path after the error and is dropped without a further message. The
  // mistake is not fatal, so the AreaPath after it is still taken and becomes the only area.
  ASSERT_EQ(config().announce_areas.size(), 1u);
  EXPECT_EQ(config().announce_areas[0].path, "C:\\MSG\\OK");
  EXPECT_EQ(config().announce_areas[0].type, kAreaTypeSquish);
  EXPECT_EQ(screen(),
            "Error: \"-$\" in the place of <path> in AreaPath/AreaTag "
            "statement !\n");
}

}  // namespace
}  // namespace zam
