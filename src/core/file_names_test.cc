/*
 * Checks names in both directions: the makers against names worked out by hand, the parsers
 * against tables of accepted names and near misses, and finally makers and parsers against each
 * other. Tests of outbound makers use a fixture with a fake host, whose case setting they switch
 * in the middle of a test. Tables mark a name that must be refused with an empty optional or a
 * false flag, and the loops then skip the remaining columns.
 */
#include "core/file_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "platform/testing/fake_host.h"

namespace zam {
namespace {

class FileNamesTest : public ::testing::Test {
 protected:
  // Can be called repeatedly within a test, since the makers ask the host anew for each name.
  void UseLowerCase(bool lower) { host_.set_lower_case_outbound(lower); }

  // Must be declared before `scoped_`, which holds its address: members are destroyed in reverse
  // order, so the host outlives the object that refers to it.
  FakeHost host_;
  ScopedHost scoped_{&host_};
};

struct OutboundNameCase {
  FidoAddress address;
  char flavour;
  // Expected names are listed in upper case; the lower-case ones are derived from them in the
  // loop.
  const char* flow_upper;
  const char* busy_upper;
  const char* point_dir_upper;
};

TEST_F(FileNamesTest, OutboundNamesInBothCases) {
  // 200 is 0xC8 and 504 is 0x1F8, giving 00C801F8. With point 7 the flow and busy names hold only
  // the point, and the directory holds 105 and 42 as 0069 and 002A. The zone appears in none of
  // these names.
  const OutboundNameCase cases[] = {
      {{2, 200, 504, 0}, 'F', "00C801F8.FLO", "00C801F8.BSY", "00C801F8.PNT"},
      {{1, 105, 42, 7}, 'H', "00000007.HLO", "00000007.BSY", "0069002A.PNT"},
      {{2, 5020, 1042, 0}, 'C', "139C0412.CLO", "139C0412.BSY", "139C0412.PNT"},
      {{2, 1, 2, 0x7FFF}, 'D', "00007FFF.DLO", "00007FFF.BSY", "00010002.PNT"},
      // Negative numbers are written as their 16-bit patterns.
      {{2, -1, -2, 0}, 'F', "FFFFFFFE.FLO", "FFFFFFFE.BSY", "FFFFFFFE.PNT"},
      {{2, 0, 15, -1}, 'F', "0000FFFF.FLO", "0000FFFF.BSY", "0000000F.PNT"},
  };
  for (const OutboundNameCase& c : cases) {
    SCOPED_TRACE(c.flow_upper);
    // Set explicitly, because the previous row left the host in lower case.
    UseLowerCase(false);
    EXPECT_EQ(MakeFlowFileName(c.address, c.flavour), c.flow_upper);
    EXPECT_EQ(MakeBusyFlagName(c.address), c.busy_upper);
    EXPECT_EQ(MakePointDirectoryName(c.address), c.point_dir_upper);

    UseLowerCase(true);
    // Digits and the dot are unchanged by tolower, so this changes just the letters, those among
    // the hexadecimal digits included.
    auto lower = [](std::string s) {
      for (char& ch : s) ch = static_cast<char>(std::tolower(ch));
      return s;
    };
    EXPECT_EQ(MakeFlowFileName(c.address, c.flavour), lower(c.flow_upper));
    EXPECT_EQ(MakeBusyFlagName(c.address), lower(c.busy_upper));
    EXPECT_EQ(MakePointDirectoryName(c.address), lower(c.point_dir_upper));
  }
}

TEST_F(FileNamesTest, ZoneExtensions) {
  // 4095 is the last zone that three digits can hold. Zone 10 shows that the case setting reaches
  // hexadecimal letters as well; 21 is 0x15 and looks the same in both cases.
  const struct {
    int16_t zone;
    std::optional<std::string> upper;
    std::optional<std::string> lower;
  } cases[] = {
      {21, ".015", ".015"},
      {10, ".00A", ".00a"},
      {0, ".000", ".000"},
      {4095, ".FFF", ".fff"},
      {4096, std::nullopt, std::nullopt},
      {-1, std::nullopt, std::nullopt},  // 0xFFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    UseLowerCase(false);
    EXPECT_EQ(MakeZoneExtension(c.zone), c.upper);
    UseLowerCase(true);
    EXPECT_EQ(MakeZoneExtension(c.zone), c.lower);
  }
}

TEST_F(FileNamesTest, FlavourLetters) {
  for (char c : std::string("FHCD")) EXPECT_TRUE(IsFlavourLetter(c)) << c;
  // The explicit length of 10 takes in the embedded zero character. Without it the string would
  // end there, and '/' and '.' would go untested.
  for (char c : std::string("fhcdNIO\0/.", 10)) {
    // Printed as a number, since a zero character would be unreadable in the failure message.
    EXPECT_FALSE(IsFlavourLetter(c)) << static_cast<int>(c);
  }
}

TEST(FileNamesParseTest, OutboundFileNames) {
  const struct {
    const char* name;
    // Empty when the name must be refused; the extension column is then ignored.
    std::optional<uint32_t> number;
    const char* extension;
  } cases[] = {
      {"00C801F8.FLO", 0x00C801F8, "FLO"},
      {"00c801f8.flo", 0x00C801F8, "flo"},
      {"0000000F.CUT", 0x0000000F, "CUT"},
      {"00000001.BSY", 0x00000001, "BSY"},
      {"FFFFFFFF.", 0xFFFFFFFF, ""},
      {"00C801F8.FLOW", 0x00C801F8, "FLOW"},
      {"00C801F8", std::nullopt, ""},       // no extension dot
      {"00C801F.FLO", std::nullopt, ""},    // seven digits
      {"000C801F8.FLO", std::nullopt, ""},  // nine digits
      {"00C801G8.FLO", std::nullopt, ""},   // not hexadecimal
      {"00C801F8.F.LO", std::nullopt, ""},  // the dot is not the last one
      {" 0C801F8.FLO", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<OutboundFileName> parsed = ParseOutboundFileName(c.name);
    // An ASSERT rather than an EXPECT, because the lines below dereference the result and must not
    // run when it is unexpectedly empty.
    ASSERT_EQ(parsed.has_value(), c.number.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->number, *c.number);
    EXPECT_EQ(parsed->extension, c.extension);
  }
  std::optional<OutboundFileName> parsed =
      ParseOutboundFileName("00C801F8.FLO");
  ASSERT_TRUE(parsed);
  // The upper half of 0x00C801F8 is 0xC8 = 200, the lower half 0x1F8 = 504.
  EXPECT_EQ(parsed->net(), 200);
  EXPECT_EQ(parsed->node(), 504);
}

TEST(FileNamesParseTest, PointDirectories) {
  // The refused rows fail at different steps: "0069002A.PNTX" and "0069002A.FLO" are well-formed
  // outbound names with the wrong extension, while the others already fail as outbound names.
  const struct {
    const char* name;
    bool ok;
    uint16_t net, node;
  } cases[] = {
      {"0069002A.PNT", true, 105, 42}, {"0069002a.pnt", true, 105, 42},
      {"139c0002.Pnt", true, 5020, 2}, {"0069002A.PNTX", false, 0, 0},
      {"0069002A.FLO", false, 0, 0},   {"0069002A", false, 0, 0},
      {"069002A.PNT", false, 0, 0},    {"0069002Z.PNT", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<NetNode> parsed = ParsePointDirectoryName(c.name);
    ASSERT_EQ(parsed.has_value(), c.ok);
    if (!parsed) continue;
    EXPECT_EQ(parsed->net, c.net);
    EXPECT_EQ(parsed->node, c.node);
  }
}

TEST(FileNamesParseTest, ZoneDirectories) {
  // "outbound_015" and "outbound.ABZ" have the right length and base, so they reach the checks of
  // the dot and of the digits. "outbound.15", "outbound.0015" and "xoutbound.015" are stopped by
  // their length.
  const struct {
    const char* name;
    const char* base;
    std::optional<uint16_t> zone;
  } cases[] = {
      {"outbound.015", "outbound", 21},
      {"OUTBOUND.00A", "outbound", 10},
      {"Outbound.00a", "OUTBOUND", 10},
      {"outbound.FFF", "outbound", 4095},
      {"outbound.002", "outbound", 2},
      {"outbound.ABZ", "outbound", std::nullopt},
      {"outbound.15", "outbound", std::nullopt},
      {"outbound.0015", "outbound", std::nullopt},
      {"outbound_015", "outbound", std::nullopt},
      {"outbnd.015", "outbound", std::nullopt},
      {"outbound", "outbound", std::nullopt},
      {"xoutbound.015", "outbound", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseZoneDirectoryName(c.name, c.base), c.zone);
  }
}

TEST(FileNamesParseTest, OutboundExtensions) {
  using K = OutboundFileKind;
  // The sixteen rows are the full set: two kinds, four flavours, with and without the leave form.
  // A few are in lower or mixed case, yet the flavour must come back in upper case.
  const struct {
    const char* ext;
    K kind;
    char flavour;
    bool leave;
  } good[] = {
      {"FLO", K::kFlowFile, 'F', false}, {"HLO", K::kFlowFile, 'H', false},
      {"CLO", K::kFlowFile, 'C', false}, {"dlo", K::kFlowFile, 'D', false},
      {"OUT", K::kPacket, 'F', false},   {"HUT", K::kPacket, 'H', false},
      {"cut", K::kPacket, 'C', false},   {"DUT", K::kPacket, 'D', false},
      {"NFO", K::kFlowFile, 'F', true},  {"NHO", K::kFlowFile, 'H', true},
      {"NCO", K::kFlowFile, 'C', true},  {"nDo", K::kFlowFile, 'D', true},
      {"NOT", K::kPacket, 'F', true},    {"NHT", K::kPacket, 'H', true},
      {"NCT", K::kPacket, 'C', true},    {"NDT", K::kPacket, 'D', true},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(c.ext);
    std::optional<OutboundExtension> e = ParseOutboundExtension(c.ext);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, c.kind);
    EXPECT_EQ(e->flavour, c.flavour);
    EXPECT_EQ(e->leave, c.leave);
  }
  // Mostly near misses: FUT and NFT use F where a packet needs O, ILO and IUT start with a letter
  // that is no flavour, NLO and NNO have none in second place, and "FL" and "FLOW" have the wrong
  // length.
  for (const char* bad : {"BSY", "TIC", "REQ", "FUT", "NFT", "ILO", "IUT",
                          "NLO", "FL", "FLOW", "", "PNT", "CSY", "NNO"}) {
    EXPECT_FALSE(ParseOutboundExtension(bad)) << bad;
  }
}

TEST_F(FileNamesTest, MadeNamesParseBack) {
  for (bool lower : {false, true}) {
    UseLowerCase(lower);
    // The second address has a net stored negative and a node with hexadecimal letters, so sign
    // handling and case folding are both exercised. The third is a point, which takes the other
    // branch below.
    for (FidoAddress a :
         {FidoAddress{2, 200, 504, 0}, FidoAddress{3, -5, 0x7ABC, 0},
          FidoAddress{1, 105, 42, 0x1F}}) {
      std::optional<OutboundFileName> flow =
          ParseOutboundFileName(MakeFlowFileName(a, 'H'));
      ASSERT_TRUE(flow);
      std::optional<OutboundExtension> ext =
          ParseOutboundExtension(flow->extension);
      ASSERT_TRUE(ext);
      EXPECT_EQ(ext->flavour, 'H');
      if (a.point != 0) {
        // The eight digits of a point's file are the point number itself, here 0x1F = 31, so net()
        // and node() would be meaningless. They are recovered from the directory name instead.
        EXPECT_EQ(flow->number, static_cast<uint16_t>(a.point));
        std::optional<NetNode> dir =
            ParsePointDirectoryName(MakePointDirectoryName(a));
        ASSERT_TRUE(dir);
        EXPECT_EQ(dir->net, static_cast<uint16_t>(a.net));
        EXPECT_EQ(dir->node, static_cast<uint16_t>(a.node));
      } else {
        // The parsed fields are unsigned. Net -5 is written as FFFB and comes back as 65531, which
        // would not equal -5 without the cast.
        EXPECT_EQ(flow->net(), static_cast<uint16_t>(a.net));
        EXPECT_EQ(flow->node(), static_cast<uint16_t>(a.node));
      }
      std::optional<std::string> zone_ext = MakeZoneExtension(a.zone);
      ASSERT_TRUE(zone_ext);
      // The base differs in case on purpose, since a directory may be written differently from its
      // configured name.
      EXPECT_EQ(ParseZoneDirectoryName("out" + *zone_ext, "OUT"),
                static_cast<uint16_t>(a.zone));
    }
  }
}

TEST(FileNamesTicTest, HoldNames) {
  EXPECT_EQ(MakeTicHoldName(123456), "TK123456.TIC");
  EXPECT_EQ(MakeTicHoldName(0), "TK000000.TIC");
  EXPECT_EQ(MakeTicHoldName(1767225600), "TK225600.TIC");  // modulo 10^6
  // The first directory already ends in a separator and gains no second one; the next has none and
  // gets '/'.
  EXPECT_EQ(MakeTicHoldPath("C:\\HOLD\\", 42), "C:\\HOLD\\TK000042.TIC");
  EXPECT_EQ(MakeTicHoldPath("/srv/hold", 42), "/srv/hold/TK000042.TIC");

  // "TK-00042.TIC" has the right length, prefix and extension, so only the digit check can refuse
  // it.
  const struct {
    const char* name;
    std::optional<uint32_t> number;
  } cases[] = {
      {"TK000042.TIC", 42},  {"tk999999.tic", 999999},
      {"TK00042.TIC", {}},   {"TK0000420.TIC", {}},
      {"TX000042.TIC", {}},  {"TK00004A.TIC", {}},
      {"TK000042.TICX", {}}, {"TK000042.BAD", {}},
      {"TK-00042.TIC", {}},  {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseTicHoldName(c.name), c.number) << c.name;
  }
}

TEST(FileNamesTicTest, InboundTicsAndRefusedNames) {
  EXPECT_TRUE(IsTicFileName("AB123456.TIC"));
  EXPECT_TRUE(IsTicFileName("ab123456.tic"));
  // ".TIC" has no body before the extension. "ATIC" below has the letters but not the dot.
  EXPECT_FALSE(IsTicFileName(".TIC"));
  EXPECT_FALSE(IsTicFileName("A.TICX"));
  EXPECT_FALSE(IsTicFileName("ATIC"));
  EXPECT_FALSE(IsTicFileName("A.BAD"));

  EXPECT_EQ(MakeBadTicPath("C:\\IN\\AB123456.TIC"), "C:\\IN\\AB123456.BAD");
  // The new extension is upper case even after a lower-case name, unlike outbound names.
  EXPECT_EQ(MakeBadTicPath("/in/ab123456.tic"), "/in/ab123456.BAD");
}

TEST(FileNamesConfigTest, NamesBesideTheConfiguration) {
  EXPECT_EQ(MakeInstanceLockPath("C:\\FIDO\\ZAM.CFG"), "C:\\FIDO\\ZAM.BSY");
  EXPECT_EQ(MakePendingAttachPath("C:\\FIDO\\ZAM.CFG"), "C:\\FIDO\\ZAM.SAV");
  EXPECT_EQ(MakePendingWorkPath("C:\\FIDO\\ZAM.CFG"), "C:\\FIDO\\ZAM.SA$");
  // Starting from the .SAV path gives the same work file as starting from the configuration,
  // because only the extension differs.
  EXPECT_EQ(MakePendingWorkPath("C:\\FIDO\\ZAM.SAV"), "C:\\FIDO\\ZAM.SA$");
  EXPECT_EQ(MakeForwardedRequestPath("C:\\FIDO\\ZAM.CFG"), "C:\\FIDO\\ZAM.FWD");
  // The only dot is in the directory name "fido.d". It must not be taken for an extension, so
  // ".SAV" is appended to the file name.
  EXPECT_EQ(MakePendingAttachPath("/etc/fido.d/zam"), "/etc/fido.d/zam.SAV");
}

}  // namespace
}  // namespace zam
