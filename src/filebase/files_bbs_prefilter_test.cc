/*
 * Runs ListMayHoldEntry over lists held by a fake host, and checks both its answers and that they
 * do not hang on how the text is cut into blocks. Look writes the list, opens it afresh and scans
 * it from the first byte, so its calls share nothing but the file they overwrite. Fixed cases pin
 * what counts as a name at a line start; random lists are then compared with FilesBbs, the full
 * parse.
 */
#include "filebase/files_bbs_prefilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "filebase/files_bbs.h"
#include "platform/host.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

constexpr char kList[] = "C:\\AREA\\files.bbs";

class ListMayHoldEntryTest : public ::testing::Test {
 protected:
  PrefilterResult Look(const std::string& text, std::string_view name,
                       std::string_view replaced, size_t block,
                       size_t line_size = 1024) {
    host_.WriteFile(kList, text);
    IoError error = IoError::kOk;
    std::unique_ptr<File> file = host_.Open(kList, OpenOptions(), &error);
    EXPECT_NE(file, nullptr);
    return ListMayHoldEntry(file.get(), {name, replaced}, line_size, block);
  }

  FakeHost host_;
  ScopedHost scoped_{&host_};
};

TEST_F(ListMayHoldEntryTest, LooksAtLineStartsOnly) {
  struct Case {
    const char* text;
    const char* name;
    PrefilterResult expected;
  };
  const Case cases[] = {
      {"A.ZIP desc\r\n", "a.zip", PrefilterResult::kMaybe},
      {"X x\r\nA.ZIP\tdesc\r\n", "A.ZIP", PrefilterResult::kMaybe},
      {"X x\nA.ZIP", "A.ZIP", PrefilterResult::kMaybe},
      {"X x\nA.ZIP\r\n", "A.ZIP", PrefilterResult::kMaybe},
      {"X x\nA.ZIP\n", "A.ZIP", PrefilterResult::kMaybe},
      {"X A.ZIP\r\n", "A.ZIP", PrefilterResult::kNoEntry},
      {" A.ZIP\r\n", "A.ZIP", PrefilterResult::kNoEntry},
      {"A.ZIPX\r\n", "A.ZIP", PrefilterResult::kNoEntry},
      {"A.ZI\r\n", "A.ZIP", PrefilterResult::kNoEntry},
      {"A.ZIP desc\r\n", "", PrefilterResult::kNoEntry},
      {"", "A.ZIP", PrefilterResult::kNoEntry},
  };
  for (const Case& c : cases) {
    // Small blocks split names, and CR from LF, across reads: with 1, "A.ZIP" arrives in five
    // pieces and is held back until a sixth character, a line end or the end of the file decides
    // it.
    for (size_t block : {1, 2, 3, 7, 65536}) {
      EXPECT_EQ(Look(c.text, c.name, "", block), c.expected)
          << c.text << " / " << c.name << " / " << block;
    }
  }
  // Either name counts.
  EXPECT_EQ(Look("B.ZIP b\r\n", "A.ZIP", "B.ZIP", 4), PrefilterResult::kMaybe);
  // A name as long as the parsed part of a line is a word there.
  EXPECT_EQ(Look("ABCDEFG\r\n", "ABCD", "", 2, 5), PrefilterResult::kMaybe);
}

TEST_F(ListMayHoldEntryTest, ReportsAReadError) {
  host_.WriteFile(kList, "A.ZIP a\r\n");
  IoError error = IoError::kOk;
  // A handle opened for writing alone refuses reads, so the first Read fails and the scan stops
  // there.
  std::unique_ptr<File> file =
      host_.Open(kList, OpenOptions{Access::kWrite}, &error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ListMayHoldEntry(file.get(), {"A.ZIP"}, 1024),
            PrefilterResult::kReadError);
}

// Random lists: the quick look never misses an entry the parse finds, and
// does not depend on how the list is cut into blocks.
TEST_F(ListMayHoldEntryTest, NeverMissesWhatTheParseFinds) {
  static constexpr const char* kPieces[] = {
      "A.ZIP", "a.zip", "A.ZI", "B", " ", "\t", "\r", "\n", "\r\n", "-", "x"};
  std::mt19937 random(4);
  // Both bounds are included, hence the - 1: 11 pieces give the indexes 0 to 10.
  std::uniform_int_distribution<int> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(0, 30);
  FilesBbsOptions options;
  // Has to equal the 12 handed to Look, since both sides must agree on how much of a line is
  // parsed.
  options.line_size = 12;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += kPieces[piece(random)];
    const PrefilterResult whole = Look(text, "A.ZIP", "", 65536, 12);
    for (size_t block : {1, 2, 5}) {
      ASSERT_EQ(Look(text, "A.ZIP", "", block, 12), whole) << text;
    }
    host_.WriteFile(kList, text);
    FilesBbs list("C:\\AREA\\", options);
    // Checked in this direction alone: the scan may answer kMaybe for a line that the parse does
    // not take as an entry.
    if (list.FindEntry("A.ZIP", false, "").name_found) {
      ASSERT_EQ(whole, PrefilterResult::kMaybe) << text;
    }
  }
}

}  // namespace
}  // namespace zam
