/*
 * Runs the log writer against a FakeHost, which stands in for files, sharing errors, disk space
 * and sleeps. The parsing tests look only at file_name(). The writing tests first name a file,
 * then check the results of AppendTag() and CloseStream() along with what the host recorded.
 */
#include "core/echo_toss_log.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_host.h"

namespace zam {
namespace {

class EchoTossLogTest : public ::testing::Test {
 protected:
  void SetUp() override { host_.MakeDirs("C:\\SQUISH"); }

  // Members are destroyed in reverse order, so a stream that writer_ still holds goes before the
  // host it was opened on.
  FakeHost host_;
  ScopedHost scoped_{&host_};
  EchoTossLogWriter writer_;
};

// A null name with `taken` true is a statement without a file; with `taken` false the line has
// another keyword or none. A doubled quote inside a quoted name stands for one.
TEST_F(EchoTossLogTest, ParseStatement) {
  struct Case {
    const char* line;
    bool taken;
    std::optional<std::string> name;
  } cases[] = {
      {"EchoTossLog C:\\SQUISH\\ECHOTOSS.LOG", true,
       "C:\\SQUISH\\ECHOTOSS.LOG"},
      {"echotosslog +C:\\SQUISH\\ECHO.LOG", true, "C:\\SQUISH\\ECHO.LOG"},
      {"  ECHOTOSSLOG\t+ C:\\ECHO.LOG", true, "C:\\ECHO.LOG"},
      {"\"EchoTossLog\" \"C:\\My Dir\\Echo.Log\"", true,
       "C:\\My Dir\\Echo.Log"},
      {"EchoTossLog \"a\"\"b\"", true, "a\"b"},
      {"EchoTossLog", true, std::nullopt},
      {"EchoTossLog +", true, std::nullopt},
      {"EchoTossLogX C:\\ECHO.LOG", false, std::nullopt},
      {"StatusLog C:\\ECHO.LOG", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EchoTossLogWriter w;
    EXPECT_EQ(w.ParseStatement(c.line), c.taken);
    EXPECT_EQ(w.file_name(), c.name);
  }
}

TEST_F(EchoTossLogTest, LaterStatementReplacesEarlierOne) {
  ASSERT_TRUE(writer_.ParseStatement("EchoTossLog A.LOG"));
  ASSERT_TRUE(writer_.ParseStatement("EchoTossLog B.LOG"));
  EXPECT_EQ(writer_.file_name(), "B.LOG");
  ASSERT_TRUE(writer_.ParseStatement("EchoTossLog"));
  EXPECT_EQ(writer_.file_name(), std::nullopt);
  // A line with another keyword leaves the name as it was, here unset.
  EXPECT_FALSE(writer_.ParseStatement("Other C.LOG"));
  EXPECT_EQ(writer_.file_name(), std::nullopt);
}

TEST_F(EchoTossLogTest, DefaultNameOnlyWhenNoneSet) {
  writer_.SetDefaultName("");
  EXPECT_EQ(writer_.file_name(), std::nullopt);
  writer_.SetDefaultName("C:\\MAX\\ECHOTOSS.LOG");
  EXPECT_EQ(writer_.file_name(), "C:\\MAX\\ECHOTOSS.LOG");
  writer_.SetDefaultName("C:\\OTHER.LOG");
  EXPECT_EQ(writer_.file_name(), "C:\\MAX\\ECHOTOSS.LOG");
}

TEST_F(EchoTossLogTest, NoNameWritesNothingAndSucceeds) {
  EXPECT_TRUE(writer_.AppendTag("FIDONEWS"));
  EXPECT_TRUE(writer_.CloseStream());
  EXPECT_TRUE(host_.calls().empty());
}

TEST_F(EchoTossLogTest, AppendsTagsAndHoldsTheFileExclusively) {
  host_.WriteFile("C:\\SQUISH\\ECHO.LOG", "OLDTAG\r\n");
  ASSERT_TRUE(writer_.ParseStatement("EchoTossLog +C:\\SQUISH\\ECHO.LOG"));
  // Parsing alone must not touch the host.
  EXPECT_TRUE(host_.calls().empty());
  ASSERT_TRUE(writer_.AppendTag("FIDONEWS"));
  ASSERT_TRUE(writer_.AppendTag("LOCAL.FILES"));

  IoError error;
  OpenOptions read;
  // The writer still holds the file with deny all, so a second open is refused even with default
  // options.
  EXPECT_EQ(host_.Open("C:\\SQUISH\\ECHO.LOG", read, &error), nullptr);
  EXPECT_EQ(error, IoError::kSharingViolation);

  EXPECT_TRUE(writer_.CloseStream());
  EXPECT_EQ(host_.ReadFile("C:\\SQUISH\\ECHO.LOG"),
            "OLDTAG\r\nFIDONEWS\r\nLOCAL.FILES\r\n");
  EXPECT_EQ(host_.OpenHandles("C:\\SQUISH\\ECHO.LOG"), 0);
}

TEST_F(EchoTossLogTest, NotCreatedUntilTheFirstTag) {
  ASSERT_TRUE(writer_.ParseStatement("EchoTossLog C:\\SQUISH\\ECHO.LOG"));
  // No tag was written, so there is no stream to close and this succeeds without creating the
  // file.
  EXPECT_TRUE(writer_.CloseStream());
  EXPECT_FALSE(host_.Exists("C:\\SQUISH\\ECHO.LOG"));
}

TEST_F(EchoTossLogTest, WaitsTwentySecondsForTheHolder) {
  ASSERT_TRUE(writer_.ParseStatement("EchoTossLog C:\\SQUISH\\ECHO.LOG"));
  // The first attempt and 19 retries fail; the twentieth retry, after the twentieth sleep, gets
  // the file.
  host_.FailOpen("ECHO.LOG", IoError::kSharingViolation, 20);
  EXPECT_TRUE(writer_.AppendTag("A"));
  EXPECT_EQ(host_.sleep_count(), 20);
  EXPECT_TRUE(writer_.CloseStream());
}

TEST_F(EchoTossLogTest, GivesUpAfterTwentyRetries) {
  ASSERT_TRUE(writer_.ParseStatement("EchoTossLog C:\\SQUISH\\ECHO.LOG"));
  // One failure more than the retries can absorb: the first attempt and all 20 retries fail.
  host_.FailOpen("ECHO.LOG", IoError::kSharingViolation, 21);
  EXPECT_FALSE(writer_.AppendTag("A"));
  EXPECT_EQ(host_.sleep_count(), 20);
  // A later tag tries again.
  EXPECT_TRUE(writer_.AppendTag("B"));
  EXPECT_TRUE(writer_.CloseStream());
  EXPECT_EQ(host_.ReadFile("C:\\SQUISH\\ECHO.LOG"), "B\r\n");
}

TEST_F(EchoTossLogTest, WriteFailureIsReported) {
  ASSERT_TRUE(writer_.ParseStatement("EchoTossLog C:\\SQUISH\\ECHO.LOG"));
  // Room for exactly "A" and its CR LF, three bytes; the second tag finds the disk full.
  host_.SetDiskSpace(3);
  EXPECT_TRUE(writer_.AppendTag("A"));
  EXPECT_FALSE(writer_.AppendTag("LONGER"));
}

TEST_F(EchoTossLogTest, MissingDirectoryFailsWithoutWaiting) {
  ASSERT_TRUE(writer_.ParseStatement("EchoTossLog C:\\NONE\\ECHO.LOG"));
  // Waiting is for a held file; a missing directory fails at the first attempt.
  EXPECT_FALSE(writer_.AppendTag("A"));
  EXPECT_EQ(host_.sleep_count(), 0);
}

}  // namespace
}  // namespace zam
