/*
 * Checks the Max.Prm parser on two kinds of input: real parameter files under a shared directory,
 * and a small image that DosImage builds in memory. The real-data test runs once per layout and
 * also parses each shorter prefix of its file. The other tests decode the built image, damage
 * copies of it, or put it on the fake host for Load to find.
 */
#include "filebase/max_prm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/fake_host.h"
#include "support/node_tree.h"

namespace zam {
namespace {

// A file that cannot be opened gives an empty string, which the caller takes as no data and skips
// the test.
std::string ReadReal(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RealPrmCase {
  const char* dir;
  MaxLayout layout;
};

// Failure messages name the case, not its bytes.
void PrintTo(const RealPrmCase& c, std::ostream* os) { *os << c.dir; }

class MaxPrmRealDataTest : public ::testing::TestWithParam<RealPrmCase> {};

TEST_P(MaxPrmRealDataTest, ReadsTheRealParameterFile) {
  const char* shared = testing::SharedDir();
  if (shared == nullptr) GTEST_SKIP() << "no shared directory";
  const std::string image = ReadReal(
      std::string(shared) + "/realdata/maximus/" + GetParam().dir + "/max.prm");
  if (image.empty()) GTEST_SKIP() << "no real data";
  MaxPrmFile prm;
  ASSERT_EQ(prm.Parse(image), MaxPrmResult::kOk);
  EXPECT_EQ(prm.layout(), GetParam().layout);
  EXPECT_EQ(prm.flags(), 0x0241);
  EXPECT_EQ(prm.system_path(), "./");
  EXPECT_EQ(prm.echo_toss_log(), "./echotoss.log");
  EXPECT_EQ(prm.file_area_path(), "./farea.DAT");
  EXPECT_EQ(prm.MaxFilesIdxPath(), "./MaxFiles.Idx");
  EXPECT_EQ(prm.UnifilesIdxPath(), "./Unifiles.Idx");
  EXPECT_EQ(prm.FileBaseLockPath(), "./FileBase.Bsy");

  // A cut file is refused until every text it needs is whole, and then
  // gives the same texts.
  int refused = 0;
  for (size_t n = 0; n < image.size(); ++n) {
    // A fresh parser for each length, so no text from an earlier success can hide a failure.
    MaxPrmFile cut;
    if (cut.Parse(image.substr(0, n)) != MaxPrmResult::kOk) {
      ++refused;
      continue;
    }
    EXPECT_EQ(cut.layout(), prm.layout()) << n;
    EXPECT_EQ(cut.file_area_path(), prm.file_area_path()) << n;
    EXPECT_EQ(cut.echo_toss_log(), prm.echo_toss_log()) << n;
  }
  // Parse wants more bytes than the fixed part, and the smaller of the two fixed parts is 0x33A
  // bytes. Lengths 0 to 0x33A alone therefore give 0x33B refusals.
  EXPECT_GT(refused, 0x33A);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MaxPrmRealDataTest,
    ::testing::Values(RealPrmCase{"dos-layout", MaxLayout::kDos},
                      RealPrmCase{"unix-x86_64", MaxLayout::kUnix}),
    [](const auto& info) {
      // "dos-layout" -> "dos_layout"
      std::string name = std::string(info.param.dir);
      // GoogleTest accepts only letters, digits and underscores in parameter names, so the hyphens
      // of the directory names have to go.
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

// A DOS-layout image: heap at 0x33D holding "C:\MAX\", the log and the
// area data name.
std::string DosImage(uint16_t heap_offset = 0x33D) {
  // The heap starts at 0x33D whatever `heap_offset` says; the argument changes just the number
  // stored in bytes 2 and 3, low byte first, so a test can make the two disagree.
  std::string image(0x33D, '\0');
  image[0] = 'M';
  image[1] = 9;
  image[2] = static_cast<char>(heap_offset & 0xFF);
  image[3] = static_cast<char>(heap_offset >> 8);
  image[0x1F7] = 0x00;
  image[0x1F8] = 0x02;
  // The explicit length 30 is needed because a plain C string would end at the leading NUL. It
  // counts 1 + 7 + 1 + 15 + 1 + 5 characters, which puts the three texts at offsets 1, 9 and 25,
  // the values stored below. The last NUL is added separately.
  const std::string heap =
      std::string("\0C:\\MAX\\\0C:\\MAX\\ECHO.LOG\0FAREA", 30) +
      std::string(1, '\0');
  auto put = [&image](size_t at, uint16_t v) {
    image[at] = static_cast<char>(v & 0xFF);
    image[at + 1] = static_cast<char>(v >> 8);
  };
  put(0x229, 1);
  put(0x27D, 9);
  put(0x339, 25);
  return image + heap;
}

TEST(MaxPrmTest, DecodesTheFieldsAndAddsTheAreaDataExtension) {
  MaxPrmFile prm;
  ASSERT_EQ(prm.Parse(DosImage()), MaxPrmResult::kOk);
  EXPECT_EQ(prm.layout(), MaxLayout::kDos);
  EXPECT_EQ(prm.flags(), kMaxPrmCheckFilesDefault);
  EXPECT_EQ(prm.system_path(), "C:\\MAX\\");
  EXPECT_EQ(prm.echo_toss_log(), "C:\\MAX\\ECHO.LOG");
  EXPECT_EQ(prm.file_area_path(), "FAREA.DAT");
  EXPECT_EQ(prm.FileBaseLockPath(), "C:\\MAX\\FileBase.Bsy");
}

TEST(MaxPrmTest, RefusesBrokenFiles) {
  struct Case {
    const char* what;
    std::string image;
    MaxPrmResult want;
  };
  std::string bad_id = DosImage();
  bad_id[0] = 'm';
  std::string bad_version = DosImage();
  bad_version[1] = 8;
  std::string text_beyond = DosImage();
  text_beyond[0x27D] = 0x40;  // past the end of the heap
  std::string unterminated = DosImage();
  unterminated.pop_back();  // the area data name loses its NUL
  std::string too_long = DosImage() + std::string(300, 'x');
  too_long[0x339] = static_cast<char>(too_long.size() - 0x33D - 300);
  too_long[0x33A] = 0;
  // The first three fail on the identifying bytes before a layout is tried. The others pass that
  // check and fail while the layouts are matched.
  const Case cases[] = {
      {"empty", "", MaxPrmResult::kNotMaxPrm},
      {"first byte not M", bad_id, MaxPrmResult::kNotMaxPrm},
      {"version not 9", bad_version, MaxPrmResult::kNotMaxPrm},
      {"heap offset of neither layout", DosImage(0x340),
       MaxPrmResult::kUnknownLayout},
      {"heap offset beyond the file", DosImage().substr(0, 0x300),
       MaxPrmResult::kUnknownLayout},
      {"text offset beyond the file", text_beyond,
       MaxPrmResult::kUnknownLayout},
      {"text without its NUL", unterminated, MaxPrmResult::kUnknownLayout},
      {"text longer than a path", too_long, MaxPrmResult::kUnknownLayout},
  };
  for (const Case& c : cases) {
    MaxPrmFile prm;
    EXPECT_EQ(prm.Parse(c.image), c.want) << c.what;
  }
}

TEST(MaxPrmTest, LoadAddsThePrmExtensionOnlyWhenTheNameHasNone) {
  FakeHost host;
  ScopedHost scoped(&host);
  host.WriteFile("C:\\MAX\\MAX.PRM", DosImage());
  // The dot in the directory name must not count as an extension of the file. SYSTEM without one
  // becomes SYSTEM.PRM, which does not exist, while SYSTEM.CFG is opened as given.
  host.WriteFile("C:\\MAX.DIR\\SYSTEM.CFG", DosImage());
  struct Case {
    const char* path;
    MaxPrmResult want;
  };
  const Case cases[] = {
      {"C:\\MAX\\MAX", MaxPrmResult::kOk},
      {"C:\\MAX\\MAX.PRM", MaxPrmResult::kOk},
      {"C:\\MAX.DIR\\SYSTEM.CFG", MaxPrmResult::kOk},  // any extension
      {"C:\\MAX.DIR\\SYSTEM", MaxPrmResult::kCannotRead},
      {"C:\\MAX\\NONE", MaxPrmResult::kCannotRead},
  };
  for (const Case& c : cases) {
    MaxPrmFile prm;
    EXPECT_EQ(prm.Load(c.path), c.want) << c.path;
  }
}

}  // namespace
}  // namespace zam
