#include "tic/announce_description.h"

#include <gtest/gtest.h>

#include <string>

namespace zam {
namespace {

TicFile WithLines(std::string_view desc, std::string_view ldesc = {}) {
  TicFile tic;
  ForEachTicLine(desc, [&](std::string_view l) { tic.desc_lines.Append(l); });
  ForEachTicLine(ldesc, [&](std::string_view l) { tic.ldesc_lines.Append(l); });
  return tic;
}

struct WrapCase {
  const char* name;
  std::string desc;
  std::string ldesc;
  std::string expected;
};

// Failure messages name the case, not its bytes.
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class FormatAnnounceDescriptionTest
    : public ::testing::TestWithParam<WrapCase> {};

TEST_P(FormatAnnounceDescriptionTest, Wraps) {
  const WrapCase& c = GetParam();
  EXPECT_EQ(FormatAnnounceDescription(WithLines(c.desc, c.ldesc)), c.expected);
}

const std::string k75(75, 'a');
const std::string k200(200, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatAnnounceDescriptionTest,
    ::testing::Values(
        WrapCase{"MissingDescription", "Desc (Description Missing)", "",
                 "    (Description Missing)"},
        WrapCase{"KeywordAndOneBlankDropped", "Desc  two blanks", "",
                 "     two blanks"},
        WrapCase{"LinesSeparatedByCr", "Desc one\nDesc two", "",
                 "    one\r    two"},
        WrapCase{"LongerLdescWins", "Desc short", "Ldesc the longer one",
                 "    the longer one"},
        WrapCase{"ShorterLdescLoses", "Desc a longer desc", "Ldesc tiny",
                 "    a longer desc"},
        WrapCase{"EqualLengthTakesDesc", "Desc abc", "LDesc ab", "    abc"},
        WrapCase{"EmptyTextGivesEmptyLine", "Desc one\nDesc\nDesc two", "",
                 "    one\r\r    two"},
        WrapCase{"Exactly75StaysOneLine", "Desc " + k75, "", "    " + k75},
        WrapCase{"HardCutsWithoutBlanks", "Desc " + k200, "",
                 "    " + std::string(75, 'x') + "\r    " +
                     std::string(75, 'x') + "\r    " + std::string(50, 'x')},
        // The blank at position 70 is the last one before column 75; the
        // blanks that follow a piece are skipped.
        WrapCase{
            "BreaksAtLastBlank",
            "Desc " + std::string(70, 'w') + "   " + std::string(20, 'z'), "",
            "    " + std::string(70, 'w') + "\r    " + std::string(20, 'z')},
        // A blank before column 38 is too early for a break: cut hard.
        WrapCase{"EarlyBlankGivesHardCut",
                 "Desc " + std::string(30, 'w') + " " + std::string(60, 'z'),
                 "",
                 "    " + std::string(30, 'w') + " " + std::string(44, 'z') +
                     "\r    " + std::string(16, 'z')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatAnnounceDescriptionLimitTest, DropsWhatDoesNotFitTheWorkArea) {
  // The TIC buffers cannot hold enough text to reach the limit; a larger
  // buffer shows the rule.
  TicFile tic;
  tic.ldesc_lines = TicLineBuffer(100000);
  for (int i = 0; i < 60; ++i) tic.ldesc_lines.Append("Ldesc " + k75);
  tic.ldesc_lines.Append("Ldesc short");
  const std::string out = FormatAnnounceDescription(tic);
  // 51 pieces of 80 characters fill 4080 of 4096; the next long lines are
  // dropped, the short last one still fits.
  EXPECT_EQ(out, [] {
    std::string expected;
    for (int i = 0; i < 51; ++i) expected += "    " + k75 + "\r";
    return expected + "    short";
  }());
  EXPECT_LE(out.size(), kDescriptionWorkSize);
}

}  // namespace
}  // namespace zam
