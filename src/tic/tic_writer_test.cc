// The TIC written for a link: its lines in their order, its name in the
// hold directory, and the numbers a run gives its TICs.
#include "tic/tic_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tic/testing/toss_fixture.h"
#include "tic/tic_reader.h"

namespace zam {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr int64_t k1996 = 820454400;  // 1996-01-01 00:00:00 UTC

TEST(FormatPathTimeTest, EnglishNamesInUtc) {
  const struct {
    int64_t t;
    const char* text;
  } cases[] = {
      {k1996, "Mon Jan 01 00:00:00 1996 UTC"},
      {0, "Thu Jan 01 00:00:00 1970 UTC"},
      {951782400, "Tue Feb 29 00:00:00 2000 UTC"},
      {1767225599, "Wed Dec 31 23:59:59 2025 UTC"},
      {4102444800, "Fri Jan 01 00:00:00 2100 UTC"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatPathTime(c.t), c.text) << c.t;
}

class TicWriterTest : public testing::TossFixture {
 protected:
  // Reads `text` (LF line ends) as a received TIC.
  void Receive(const std::string& text) {
    host().WriteFile("C:\\ZAM\\IN\\R.TIC", text);
    ASSERT_EQ(ReadTicFile("C:\\ZAM\\IN\\R.TIC", false, &tic_, &rec_),
              TicReadResult::kUsable);
  }
  std::string Format(const FidoAddress& aka, const FidoAddress& to,
                     std::string_view pw) {
    return FormatOutgoingTic(tic_, rec_, aka, to, pw, k1996);
  }

  TicFile tic_;
  NewFileRec rec_;
};

TEST_F(TicWriterTest, LinesComeInTheirOrderWithCrLf) {
  // Every group out of order, with the lines that are never passed on.
  Receive(
      "Seenby 2:5020/1\n"
      "Ldesc Long one\n"
      "Path 2:5020/10 1 Thu Jan 01 00:00:01 1970 UTC\n"
      "Area NODEDIFF\n"
      "Replaces NODEDIFF.A98\n"
      "Lfile nodediff with a long name.a99\n"
      "Desc First line\n"
      "Created by another program\n"
      "To Somebody\n"
      "Dest 2:5020/1\n"
      "CRC 1a2b3c\n"
      "Ldesc Long two\n"
      "Origin 2:5020/10\n"
      "From 2:5020/10\n"
      "File NODEDIFF.A99\n"
      "Desc Second line\n"
      "Seenby 2:5020/10\n");
  EXPECT_EQ(Format({2, 200, 504, 0}, {2, 5020, 2, 0}, "Secret"),
            "Area NODEDIFF\r\n"
            "Origin 2:5020/10\r\n"
            "From 2:200/504\r\n"
            "File NODEDIFF.A99\r\n"
            "Desc First line\r\n"
            "Desc Second line\r\n"
            "CRC 001A2B3C\r\n"
            "Created by ZAM NT 2.34\r\n"
            "Lfile nodediff with a long name.a99\r\n"
            "Ldesc Long one\r\n"
            "Ldesc Long two\r\n"
            "Replaces NODEDIFF.A98\r\n"
            "Path 2:5020/10 1 Thu Jan 01 00:00:01 1970 UTC\r\n"
            "Path 2:200/504 820454400 Mon Jan 01 00:00:00 1996 UTC\r\n"
            "Seenby 2:5020/1\r\n"
            "Seenby 2:5020/10\r\n"
            "Seenby 2:200/504\r\n"
            "Pw Secret\r\n");
}

TEST_F(TicWriterTest, OptionalLinesOnlyWhenTheyApply) {
  Receive(
      "Area A\nFrom 2:5020/10\nFile F.ZIP\nSeenby 2:5020/10\n"
      "Seenby 2:5020/1\n");
  // No CRC came, no Replaces, no Origin (zeros), no password; the AKA is
  // in the seen-by set already; a point gets its own Seenby line.
  EXPECT_EQ(Format({2, 5020, 1, 0}, {2, 5020, 1, 7}, ""),
            "Area A\r\n"
            "Origin 0:0/0\r\n"
            "From 2:5020/1\r\n"
            "File F.ZIP\r\n"
            "Desc (Description Missing)\r\n"
            "Created by ZAM NT 2.34\r\n"
            "Path 2:5020/1 820454400 Mon Jan 01 00:00:00 1996 UTC\r\n"
            "Seenby 2:5020/10\r\n"
            "Seenby 2:5020/1\r\n"
            "Seenby 2:5020/1.7\r\n");
}

// One formatter serves every recipient of a forwarding: nothing of one
// recipient's TIC (AKA, point, password, time) shows in the next one's.
TEST_F(TicWriterTest, OneFormatterForManyRecipientsGivesEachItsOwnTic) {
  Receive(
      "Area A\nFrom 2:5020/10\nFile F.ZIP\nDesc d\nCRC 1\n"
      "Path 2:5020/10 1 Thu Jan 01 00:00:01 1970 UTC\nSeenby 2:5020/10\n"
      "Seenby 2:5020/1\n");
  const struct {
    FidoAddress aka, to;
    const char* pw;
    int64_t now;
  } recipients[] = {
      {{2, 200, 504, 0}, {2, 5020, 2, 0}, "Two", k1996},
      {{2, 5020, 1, 0}, {2, 5020, 1, 7}, "", k1996},
      {{2, 200, 504, 0}, {2, 5020, 3, 0}, "", k1996 + 86400},
      {{2, 5020, 1, 0}, {2, 5020, 4, 0}, "Four", k1996},
  };
  const OutgoingTicFormatter formatter(tic_, rec_);
  for (const auto& r : recipients) {
    SCOPED_TRACE(FormatAddress(r.to));
    EXPECT_EQ(formatter.Format(r.aka, r.to, r.pw, r.now),
              FormatOutgoingTic(tic_, rec_, r.aka, r.to, r.pw, r.now));
  }
  EXPECT_THAT(
      formatter.Format({2, 200, 504, 0}, {2, 5020, 3, 0}, "", k1996 + 86400),
      HasSubstr("Path 2:200/504 820540800 Tue Jan 02 00:00:00 1996 "
                "UTC\r\nSeenby 2:5020/10\r\nSeenby 2:5020/1\r\n"
                "Seenby 2:200/504\r\n"));
}

TEST_F(TicWriterTest, ConsecutiveNumbersInOneSecondAndTakenNamesSkipped) {
  TicNumberCounter numbers;
  const int64_t now = 1700123456;  // number 123456
  host().WriteFile("C:\\ZAM\\HOLD\\tk123457.tic", "waiting to be sent");
  std::string a, b, c;
  ASSERT_TRUE(WriteHoldTic(kHold, &numbers, now, "one", &a));
  ASSERT_TRUE(WriteHoldTic(kHold, &numbers, now, "two", &b));
  // The clock went back: the counter still goes forward.
  ASSERT_TRUE(WriteHoldTic(kHold, &numbers, now - 100, "three", &c));
  EXPECT_EQ(a, "C:\\ZAM\\HOLD\\TK123456.TIC");
  EXPECT_EQ(b, "C:\\ZAM\\HOLD\\TK123458.TIC");
  EXPECT_EQ(c, "C:\\ZAM\\HOLD\\TK123459.TIC");
  EXPECT_EQ(host().ReadFile("C:\\ZAM\\HOLD\\tk123457.tic"),
            "waiting to be sent");
  EXPECT_EQ(host().ReadFile(b), "two");
  // A later second starts from the clock again.
  ASSERT_TRUE(WriteHoldTic(kHold, &numbers, now + 10, "four", &a));
  EXPECT_EQ(a, "C:\\ZAM\\HOLD\\TK123466.TIC");
}

TEST_F(TicWriterTest, NumbersWrapAtAMillion) {
  TicNumberCounter numbers;
  std::string path;
  ASSERT_TRUE(WriteHoldTic(kHold, &numbers, 1999999, "x", &path));
  EXPECT_EQ(path, "C:\\ZAM\\HOLD\\TK999999.TIC");
  ASSERT_TRUE(WriteHoldTic(kHold, &numbers, 1999999, "x", &path));
  EXPECT_EQ(path, "C:\\ZAM\\HOLD\\TK000000.TIC");
}

TEST_F(TicWriterTest, FullDiskLeavesNoHalfWrittenTic) {
  TicNumberCounter numbers;
  std::string path;
  host().SetDiskSpace(10);
  EXPECT_FALSE(
      WriteHoldTic(kHold, &numbers, k1996, std::string(100, 'x'), &path));
  EXPECT_THAT(HoldFiles(), IsEmpty());
  // The full disk keeps the log from growing too: look at the screen.
  EXPECT_EQ(host().stdout_text(), "Disk Full !\n");

  host().FailOpen("TK*.TIC", IoError::kAccessDenied, 1);
  EXPECT_FALSE(WriteHoldTic(kHold, &numbers, k1996, "x", &path));
  EXPECT_THAT(HoldFiles(), IsEmpty());
}

}  // namespace
}  // namespace zam
