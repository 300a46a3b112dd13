/*
 * Runs CheckTicFileName over tables of names and expects one exact fault per name. A single
 * parameterized test does the work, and three instantiations feed it: names that pass, names that
 * are refused, and the program's own file names together with look-alikes that stay free. The
 * function returns the first fault it finds, so a name that breaks two rules also fixes the order
 * of the checks. The test asks for the fault's text as well, which ties the enum to
 * FileNameFaultText.
 */
#include "tic/tic_file_name.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace zam {
namespace {

struct NameCase {
  // A std::string and not a C string, because one case holds a NUL byte. Built from a plain
  // literal, "A\0B.ZIP" would end after "A" and count as a usable name; the length 7 keeps the NUL
  // and what follows it.
  std::string name;
  // The first fault in the order of the checks, not just one that applies. "   " also consists of
  // nothing but dots and blanks, and is kEmpty because that check runs before the one for
  // kDotName.
  FileNameFault expected;
};

class CheckTicFileNameTest : public ::testing::TestWithParam<NameCase> {};

// Must stay in the namespace of NameCase, where googletest finds it by argument-dependent lookup.
// PrintToString escapes unprintable bytes, so a NUL or CR in a name stays readable in the output.
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.name);
}

// "3_A_B_ZIP" for "A?B.ZIP": the case number keeps names that differ only in
// punctuation apart.
std::string CaseName(const ::testing::TestParamInfo<NameCase>& info) {
  // googletest rejects duplicate names within an instantiation. "A|B" and "A>B" both turn into
  // "A_B", and become "19_A_B" and "20_A_B" through their index, which counts from 0.
  std::string name = std::to_string(info.index) + "_";
  for (char ch : info.param.name) {
    // The cast is needed because isalnum is undefined for negative values other than EOF. The
    // bound at 0x80 keeps out letters that a locale may add, as test names may hold just ASCII
    // letters, digits and underscores: "\xe4\xf6.zip" at index 8 gives "8____zip".
    name += (std::isalnum(static_cast<unsigned char>(ch)) &&
             static_cast<unsigned char>(ch) < 0x80)
                ? ch
                : '_';
  }
  return name;
}

TEST_P(CheckTicFileNameTest, Classifies) {
  const NameCase& c = GetParam();
  EXPECT_EQ(CheckTicFileName(c.name), c.expected) << '"' << c.name << '"';
  // The text has to be empty exactly when the name is accepted. This compares emptiness, not
  // wording, so the messages can be reworded freely.
  EXPECT_EQ(FileNameFaultText(CheckTicFileName(c.name))[0] == '\0',
            c.expected == FileNameFault::kNone);
}

// Mostly near misses. "CONFIG" and "NULL" begin with a device name, but the whole base is
// compared. "COM10" has five characters and "LPT" three, while a numbered device has four. The
// bytes 0xE4 and 0xF6 pass the control character check because it compares unsigned values; as
// signed characters they would be below 0x20.
INSTANTIATE_TEST_SUITE_P(
    Safe, CheckTicFileNameTest,
    ::testing::Values(NameCase{"FSXINFO.ZIP", FileNameFault::kNone},
                      NameCase{"my file.zip", FileNameFault::kNone},
                      NameCase{"a.b.c", FileNameFault::kNone},
                      NameCase{".hidden", FileNameFault::kNone},
                      NameCase{"CONFIG.SYS", FileNameFault::kNone},
                      NameCase{"COM10.ZIP", FileNameFault::kNone},
                      NameCase{"LPT.TXT", FileNameFault::kNone},
                      NameCase{"NULL.ZIP", FileNameFault::kNone},
                      NameCase{"\xe4\xf6.zip", FileNameFault::kNone}),
    CaseName);

// The device cases cover how the base name is found: it ends at the first dot, so "AUX.tar.gz"
// gives "AUX", and blanks at its end are dropped, so "NUL .TXT" gives "NUL". "COM\xb9" ends in a
// superscript one, which counts as a digit.
INSTANTIATE_TEST_SUITE_P(
    Refused, CheckTicFileNameTest,
    ::testing::Values(NameCase{"", FileNameFault::kEmpty},
                      NameCase{"   ", FileNameFault::kEmpty},
                      NameCase{"../zam.cfg", FileNameFault::kDirectoryPart},
                      NameCase{"..\\zam.cfg", FileNameFault::kDirectoryPart},
                      NameCase{"/etc/passwd", FileNameFault::kDirectoryPart},
                      NameCase{"SUB\\A.ZIP", FileNameFault::kDirectoryPart},
                      NameCase{"C:A.ZIP", FileNameFault::kDrive},
                      NameCase{"C:", FileNameFault::kDrive},
                      NameCase{"A.ZIP:stream", FileNameFault::kDrive},
                      NameCase{".", FileNameFault::kDotName},
                      NameCase{"..", FileNameFault::kDotName},
                      NameCase{"...", FileNameFault::kDotName},
                      NameCase{". .", FileNameFault::kDotName},
                      NameCase{std::string("A\0B.ZIP", 7),
                               FileNameFault::kControlCharacter},
                      NameCase{"A\tB.ZIP", FileNameFault::kControlCharacter},
                      NameCase{"A.ZIP\r", FileNameFault::kControlCharacter},
                      NameCase{"A\x7f.ZIP", FileNameFault::kControlCharacter},
                      NameCase{"*.*", FileNameFault::kReservedCharacter},
                      NameCase{"A?.ZIP", FileNameFault::kReservedCharacter},
                      NameCase{"A|B", FileNameFault::kReservedCharacter},
                      NameCase{"A>B", FileNameFault::kReservedCharacter},
                      NameCase{"\"A\"", FileNameFault::kReservedCharacter},
                      NameCase{"CON", FileNameFault::kDeviceName},
                      NameCase{"con", FileNameFault::kDeviceName},
                      NameCase{"Nul.zip", FileNameFault::kDeviceName},
                      NameCase{"NUL .TXT", FileNameFault::kDeviceName},
                      NameCase{"AUX.tar.gz", FileNameFault::kDeviceName},
                      NameCase{"PRN.", FileNameFault::kDeviceName},
                      NameCase{"COM1", FileNameFault::kDeviceName},
                      NameCase{"com9.zip", FileNameFault::kDeviceName},
                      NameCase{"LPT1.TXT", FileNameFault::kDeviceName},
                      NameCase{"lpt0", FileNameFault::kDeviceName},
                      NameCase{"COM\xb9", FileNameFault::kDeviceName},
                      NameCase{"CLOCK$", FileNameFault::kDeviceName},
                      NameCase{"clock$.dat", FileNameFault::kDeviceName},
                      NameCase{"CONOUT$", FileNameFault::kDeviceName}),
    CaseName);

// The names of the program's own files, and the names that are those on
// Windows; names that only look alike stay free.
INSTANTIATE_TEST_SUITE_P(
    ProgramFiles, CheckTicFileNameTest,
    ::testing::Values(NameCase{"files.bbs", FileNameFault::kProgramFile},
                      NameCase{"FILES.BBS", FileNameFault::kProgramFile},
                      NameCase{"Files.Bbs. .", FileNameFault::kProgramFile},
                      NameCase{"files.$$$", FileNameFault::kProgramFile},
                      NameCase{"F.ZIP.$$$", FileNameFault::kProgramFile},
                      NameCase{"z.tic", FileNameFault::kProgramFile},
                      NameCase{"A.B.TIC", FileNameFault::kProgramFile},
                      NameCase{"Z.Bad", FileNameFault::kProgramFile},
                      NameCase{"FILES.BBS.ZIP", FileNameFault::kNone},
                      NameCase{"MYFILES.BBS", FileNameFault::kNone},
                      NameCase{"TIC.ZIP", FileNameFault::kNone},
                      NameCase{"A.TICK", FileNameFault::kNone},
                      NameCase{"A.$$", FileNameFault::kNone}));

}  // namespace
}  // namespace zam
