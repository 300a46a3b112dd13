/*
 * Runs LogWriter against a fake host whose clock, files and open failures the tests control, and
 * compares the exact text that reaches the screen and the log. A log goes through Open, which
 * writes nothing yet, then Admit, which decides whether it may write; messages given in between
 * are held and follow the begin line. Close ends the log and, without an Admit, still writes what
 * was held.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/testing/fake_host.h"

namespace zam {
namespace {

// SetUp makes this directory, since Open fails when the directory of a log is missing.
constexpr char kLogPath[] = "C:\\FIDO\\ZAM.LOG";

// Calls Screen() with a format the compiler does not check (the empty
// format is part of what is tested).
void ScreenUnchecked(LogWriter& log, const char* format, ...) {
  va_list args;
  va_start(args, format);
  log.VScreen(format, args);
  va_end(args);
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.MakeDirs("C:\\FIDO");
    CivilTime t;
    // The stamp for this moment is "05 Jun 14:03:07", which Header() repeats; the year does not
    // show in it.
    t.year = 2026;
    t.month = 6;
    t.day = 5;
    t.hour = 14;
    t.minute = 3;
    t.second = 7;
    host_.SetNow(host_.FromLocalTime(t));
  }

  std::string LogText() { return host_.ReadFile(kLogPath).value_or("<none>"); }

  // The log as written by a fresh Open: the blank line, the begin line.
  static std::string Header() {
    return "\r\n+ 05 Jun 14:03:07 ZAM  Begin, ZAM NT 2.34\r\n";
  }

  // Opens `log` and lets it write at once (no configuration to wait for).
  static void OpenWriting(LogWriter& log) {
    ASSERT_TRUE(log.Open(kLogPath));
    ASSERT_EQ(log.Admit(0), LogWriter::AdmitResult::kWriting);
  }

  // The order matters: scoped_ needs the address of host_, and log_ is destroyed first, while the
  // fake host is still the current one.
  FakeHost host_;
  ScopedHost scoped_{&host_};
  LogWriter log_;
};

TEST_F(LogTest, OpenAppendsBlankLineAndBegin) {
  host_.WriteFile(kLogPath, "earlier run\r\n");
  ASSERT_TRUE(log_.Open(kLogPath));
  EXPECT_TRUE(log_.is_open());
  // Nothing is written before the log is admitted.
  EXPECT_EQ(LogText(), "earlier run\r\n");
  // Held until Admit, and then written after the begin line, not before it.
  log_.Only(":held\n");
  EXPECT_EQ(log_.Admit(0), LogWriter::AdmitResult::kWriting);
  EXPECT_EQ(LogText(),
            "earlier run\r\n" + Header() + ": 05 Jun 14:03:07 ZAM  held\r\n");
  EXPECT_EQ(host_.stdout_text(), "");
}

TEST_F(LogTest, MessagesOnScreenAndLog) {
  // The first character of a format is the level: it heads the log line and is left off the
  // screen. The screen gets all the rest, the log only one line, the first with text if there is
  // one. The line breaks that end it are those of the format: with ":%s\n100%%\n" and "a\nb" the
  // screen shows every break as it is, while the log gets "a?b" and stops there.
  struct Case {
    const char* name;
    std::function<void(LogWriter&)> write;
    std::string screen;
    std::string logged;  // after the header; "" for nothing
  } cases[] = {
      {"error", [](LogWriter& l) { l.Screen("!Error: cannot open %s\n", "X"); },
       "Error: cannot open X\n",
       "! 05 Jun 14:03:07 ZAM  Error: cannot open X\r\n"},
      {"leading and trailing blank lines",
       [](LogWriter& l) { l.Screen("*\n%d file(s) hatched\n\n", 3); },
       "\n3 file(s) hatched\n\n",
       "* 05 Jun 14:03:07 ZAM  3 file(s) hatched\r\n"},
      {"only the first line",
       [](LogWriter& l) { l.Screen("!\n%s not found !\n%s\n", "A", "B"); },
       "\nA not found !\nB\n", "! 05 Jun 14:03:07 ZAM  A not found !\r\n"},
      {"tabs and returns skipped",
       [](LogWriter& l) { l.Screen(" \r\t detail %d", 7); }, "\r\t detail 7",
       "  05 Jun 14:03:07 ZAM   detail 7\r\n"},
      {"empty format", [](LogWriter& l) { ScreenUnchecked(l, ""); }, "", ""},
      {"level only", [](LogWriter& l) { l.Screen("+"); }, "",
       "+ 05 Jun 14:03:07 ZAM  \r\n"},
      {"log only", [](LogWriter& l) { l.Only(":Using %s\n", "it"); }, "",
       ": 05 Jun 14:03:07 ZAM  Using it\r\n"},
      {"an argument cannot end the line",
       [](LogWriter& l) {
         // CR, LF, ESC and DEL from an argument each become '?' in the log, so the text after them
         // cannot pass for an entry of its own.
         l.Screen("#Bad TIC %s\n", "A\r\n* 01 Jan 00:00:00 ZAM  Sent\x1b\x7f");
       },
       "Bad TIC A\r\n* 01 Jan 00:00:00 ZAM  Sent\x1b\x7f\n",
       "# 05 Jun 14:03:07 ZAM  Bad TIC A??* 01 Jan 00:00:00 ZAM  Sent??\r\n"},
      {"literal lines after the first",
       [](LogWriter& l) { l.Screen("*Sent %s\n-- end\n\n", "x"); },
       "Sent x\n-- end\n\n", "* 05 Jun 14:03:07 ZAM  Sent x\r\n"},
      {"a percent sign in the first line",
       [](LogWriter& l) { l.Screen(":%d%% done\n", 50); }, "50% done\n",
       ": 05 Jun 14:03:07 ZAM  50% done\r\n"},
      {"a percent sign after the first line",
       [](LogWriter& l) { l.Screen(":%s\n100%%\n", "a\nb"); }, "a\nb\n100%\n",
       ": 05 Jun 14:03:07 ZAM  a?b\r\n"},
      {"a long message",
       [](LogWriter& l) {
         l.Screen("*<%s>\n", std::string(3000, 'x').c_str());
       },
       "<" + std::string(3000, 'x') + ">\n",
       "* 05 Jun 14:03:07 ZAM  <" + std::string(3000, 'x') + ">\r\n"},
      {"log only: later lines",
       [](LogWriter& l) {
         // The leading LF and tab are skipped, so "first 1" is logged and "second 2" is dropped.
         l.Only(":\n\tfirst %d\nsecond %d\n", 1, 2);
         l.Only(":third %s\n-- end\n", "3\r");
         l.Only(":<%s>\n", std::string(2000, 'y').c_str());
       },
       "",
       ": 05 Jun 14:03:07 ZAM  first 1\r\n"
       ": 05 Jun 14:03:07 ZAM  third 3?\r\n"
       ": 05 Jun 14:03:07 ZAM  <" +
           std::string(2000, 'y') + ">\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.ClearOutput();
    (void)host_.Remove(kLogPath);
    LogWriter log;
    OpenWriting(log);
    c.write(log);
    EXPECT_EQ(host_.stdout_text(), c.screen);
    // The writer is still open, so the lines must have reached the file without a Close.
    EXPECT_EQ(LogText(), Header() + c.logged);
  }
}

TEST_F(LogTest, ClosedLogShowsOnScreenOnly) {
  log_.Screen("!Bad address %s\n", "1:2");
  log_.Only("+Hidden\n");
  EXPECT_EQ(host_.stdout_text(), "Bad address 1:2\n");
  EXPECT_FALSE(host_.Exists(kLogPath));

  ASSERT_TRUE(log_.Open(kLogPath));
  // Close without Admit writes the begin line. The messages from before Open are not in the log,
  // so they were not held for it.
  log_.Close();
  log_.Screen("!After close\n");
  EXPECT_EQ(LogText(), Header());
  EXPECT_FALSE(log_.is_open());
}

TEST_F(LogTest, OthersMayReadButNotWrite) {
  OpenWriting(log_);
  IoError error;
  OpenOptions read;
  // The log is already open for writing, so a reader must let others write; under Windows sharing
  // rules it would be refused otherwise.
  read.share = Share::kDenyNone;
  EXPECT_NE(host_.Open(kLogPath, read, &error), nullptr);
  OpenOptions write;
  write.access = Access::kWrite;
  write.disposition = Disposition::kOpenAlways;
  EXPECT_EQ(host_.Open(kLogPath, write, &error), nullptr);
  EXPECT_EQ(error, IoError::kSharingViolation);
}

TEST_F(LogTest, OpenFailureIsReportedAtOnce) {
  host_.FailOpen(kLogPath, IoError::kAccessDenied, 1);
  EXPECT_FALSE(log_.Open(kLogPath));
  EXPECT_FALSE(log_.is_open());
  // Access denied is final: Open fails without a wait, unlike the sharing violation in the next
  // test.
  EXPECT_EQ(host_.sleep_count(), 0);
  EXPECT_FALSE(log_.Open("C:\\NO\\SUCH\\DIR\\ZAM.LOG"));
}

TEST_F(LogTest, ALogAnotherRunWritesIsWaitedForWhenAdmitted) {
  host_.WriteFile(kLogPath, "other run\r\n");
  // Refused while the other run holds it, then free.
  host_.FailOpen(kLogPath, IoError::kSharingViolation, 3);
  ASSERT_TRUE(log_.Open(kLogPath));
  EXPECT_TRUE(log_.is_open());
  log_.Only(":mine\n");
  EXPECT_EQ(host_.sleep_count(), 0);
  EXPECT_EQ(log_.Admit(10), LogWriter::AdmitResult::kWriting);
  // Of the three refusals Open uses up one and Admit two, with a sleep after each of these two;
  // the try after the second sleep succeeds.
  EXPECT_EQ(host_.sleep_count(), 2);
  EXPECT_EQ(LogText(),
            "other run\r\n" + Header() + ": 05 Jun 14:03:07 ZAM  mine\r\n");

  // Kept past the retries: nothing is written anywhere.
  LogWriter second;
  host_.FailOpen(kLogPath, IoError::kSharingViolation, FakeHost::kAlways);
  // A sharing violation does not make Open fail; the refusal counts only when Admit runs out of
  // retries.
  ASSERT_TRUE(second.Open(kLogPath));
  EXPECT_EQ(second.Admit(2), LogWriter::AdmitResult::kOpenFailed);
  EXPECT_FALSE(second.is_open());
}

TEST_F(LogTest, ALogThatIsAProtectedFileGetsNothing) {
  struct Case {
    const char* name;
    const char* protect;  // a spelling of the log's own file
  } cases[] = {
      {"same text", kLogPath},
      {"another case", "c:\\fido\\zam.log"},
      {"dots in the path", "C:\\FIDO\\..\\FIDO\\.\\ZAM.LOG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.WriteFile(kLogPath, "Address 2:5020/1\r\n");
    LogWriter log;
    log.Protect("C:\\FIDO\\OTHER.CFG");
    log.Protect(c.protect);
    ASSERT_TRUE(log.Open(kLogPath));
    log.Screen("!Unknown config line: Address 2:5020/1\n");
    EXPECT_EQ(log.Admit(0), LogWriter::AdmitResult::kProtected);
    EXPECT_EQ(log.protected_match(), c.protect);
    EXPECT_FALSE(log.is_open());
    log.Screen("!after\n");
    log.Close();
    // Neither the held message, the later one nor the begin line may get into the file, even on
    // Close.
    EXPECT_EQ(LogText(), "Address 2:5020/1\r\n");
  }
  // A file protected before it existed is caught once the log made it.
  (void)host_.Remove(kLogPath);
  LogWriter log;
  log.Protect("C:\\FIDO\\.\\ZAM.LOG");
  ASSERT_TRUE(log.Open(kLogPath));
  EXPECT_EQ(log.Admit(0), LogWriter::AdmitResult::kProtected);
}

TEST_F(LogTest, MonthNamesAreEnglish) {
  const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  OpenWriting(log_);
  std::string want = Header();
  for (int m = 1; m <= 12; ++m) {
    CivilTime t;
    t.year = 2025;
    t.month = m;
    // 28 in February and 30 elsewhere: a day each month has in 2025, a common year.
    t.day = 31 - (m == 2 ? 3 : 1);
    t.hour = 23;
    t.minute = 59;
    t.second = 59;
    host_.SetNow(host_.FromLocalTime(t));
    log_.Only(" m\n");
    want += StringPrintf("  %02d %s 23:59:59 ZAM  m\r\n", t.day, names[m - 1]);
  }
  EXPECT_EQ(LogText(), want);
}

TEST_F(LogTest, TimeStampFollowsTheClockAndTheHost) {
  OpenWriting(log_);
  log_.Only(" a\n");
  log_.Only(" b\n");
  // One second on, 07 becomes 08; a stamp kept from the line before would be out of date.
  host_.SetNow(host_.Now() + 1);
  log_.Screen(" c\n");
  {
    // Another host at the same moment, an hour east.
    FakeHost other;
    other.SetNow(host_.Now());
    other.SetUtcOffset(3600);
    ScopedHost scoped(&other);
    // Both hosts have the same Now(), so the stamp must also depend on the offset: 14:03:08 plus
    // 3600 seconds is 15:03:08. The line still goes to the file opened through the first host.
    log_.Only(" d\n");
  }
  log_.Only(" e\n");
  EXPECT_EQ(LogText(), Header() +
                           "  05 Jun 14:03:07 ZAM  a\r\n"
                           "  05 Jun 14:03:07 ZAM  b\r\n"
                           "  05 Jun 14:03:08 ZAM  c\r\n"
                           "  05 Jun 15:03:08 ZAM  d\r\n"
                           "  05 Jun 14:03:08 ZAM  e\r\n");
}

TEST_F(LogTest, GlobalWriterAndShorthands) {
  ASSERT_TRUE(Log().Open(kLogPath));
  LogScreen(":Announcing in %s\n", "FILES");
  LogOnly("+End, ZAM NT %hu.%02hu\n", static_cast<unsigned short>(2),
          static_cast<unsigned short>(34));
  // Admit was not called, so Close writes the held lines. This writer is not a fixture member and
  // has to be closed while host_ still exists.
  Log().Close();
  EXPECT_EQ(host_.stdout_text(), "Announcing in FILES\n");
  EXPECT_EQ(LogText(), Header() +
                           ": 05 Jun 14:03:07 ZAM  Announcing in FILES\r\n"
                           "+ 05 Jun 14:03:07 ZAM  End, ZAM NT 2.34\r\n");
}

TEST(StringPrintfTest, ShortAndLong) {
  EXPECT_EQ(StringPrintf("%s-%03d", "a", 7), "a-007");
  std::string big(5000, 'x');
  // All 5002 characters must come back, however long the result is.
  EXPECT_EQ(StringPrintf("<%s>", big.c_str()), "<" + big + ">");
  EXPECT_EQ(StringPrintf("%s", ""), "");
}

}  // namespace
}  // namespace zam
