/*
 * Runs ResendPending against a fake host whose files are set up beforehand and inspected
 * afterwards. The tests place encoded records in the pending file or its work copy, may add a busy
 * flag or make one host call fail, and then compare the flow files, the two queue files, the
 * console text and the returned status. Several run it a second time, since what matters after a
 * failure is that the next run finds the records again. The fake host has to be the current one
 * while a run lasts.
 */
#include "outbound/resend_pending.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "outbound/outbound.h"
#include "outbound/pending_record.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kSav[] = "C:\\FIDO\\ZAM.SAV";
constexpr char kWork[] = "C:\\FIDO\\ZAM.SA$";
// Net and node in hexadecimal: 200 is 00C8 and 504 is 01F8. The H of the extension comes from the
// hold flavour.
constexpr char kNodeFlow[] = "C:\\FIDO\\OUT\\00C801F8.HLO";
constexpr char kNodeFlag[] = "C:\\FIDO\\OUT\\00C801F8.BSY";
// Zone 1 is not the main zone, so its number is appended to the outbound directory. Net 105 is
// 0069 and node 42 is 002A; point 7 has its own file in the node's PNT directory.
constexpr char kPointFlow[] = "C:\\FIDO\\OUT.001\\0069002A.PNT\\00000007.FLO";

// A TIC for 2:200/504 (hold) and a file for 1:105/42.7 (normal).
const PendingRecord kTicRecord{
    1, {2, 200, 504, 0}, 'H', "C:\\HOLD\\TK123456.TIC"};
// Prefix 0 and another zone, so that together with the TIC both forms of line and both forms of
// outbound path are covered.
const PendingRecord kFileRecord{
    0, {1, 105, 42, 7}, 'F', "C:\\FILES\\NODEDIFF.Z28"};

// Joins the records without a separator, as they lie in the pending file; also used to state what
// a queue must contain after a run.
std::string Encode(std::initializer_list<PendingRecord> records) {
  std::string out;
  for (const PendingRecord& r : records) {
    EXPECT_TRUE(EncodePendingRecord(r, &out));
  }
  return out;
}

// A record as another writer could have stored it, with a path of `n`
// bytes (of which `present` are there).
std::string RawRecord(uint16_t n, size_t present) {
  // Built by hand because EncodePendingRecord refuses paths over 259 bytes and cannot write a
  // length that differs from the path. The first 10 bytes are prefix, address and flavour; the
  // length follows, low byte first, so 260 becomes 04 01.
  std::string out("\x00\x02\x00\xC8\x00\xF8\x01\x00\x00\x48", 10);
  out += static_cast<char>(n & 0xFF);
  out += static_cast<char>(n >> 8);
  out += std::string(present, 'z');
  return out;
}

// The host is declared before the ScopedHost that points to it, so it is destroyed after it. A
// test that needs a fresh host for each case puts another ScopedHost on top.
class ResendPendingTest : public ::testing::Test {
 protected:
  Outbound MakeOutbound(bool busy_flags) {
    OutboundSettings s;
    s.outbounds = {{0, "C:\\FIDO\\OUT"}};
    s.main_zone = 2;
    s.busy_flags = busy_flags;
    s.pending_path = kSav;
    return Outbound(s);
  }

  RunStatus Resend(bool busy_flags = true) {
    return ResendPending(MakeOutbound(busy_flags));
  }

  // A missing file reads as a text that no flow file contains, so it cannot be mistaken for an
  // empty one.
  std::string Flow(const char* path) const {
    return host_.ReadFile(path).value_or("<missing>");
  }

  FakeHost host_;
  ScopedHost scoped_{&host_};
};

// Without a work copy or a pending file the run ends before it renames or creates anything.
TEST_F(ResendPendingTest, NothingPendingDoesNothing) {
  RunStatus status = Resend();
  EXPECT_FALSE(status.stopped());
  EXPECT_FALSE(host_.Exists("C:\\FIDO"));
  EXPECT_EQ(host_.stdout_text(), "");
}

TEST_F(ResendPendingTest, QueuedAttachesReachTheirFlowFiles) {
  host_.WriteFile(kSav, Encode({kTicRecord, kFileRecord}));
  RunStatus status = Resend();
  EXPECT_FALSE(status.stopped());
  // The caret comes from prefix code 1; the other record has code 0 and its line starts with the
  // path.
  EXPECT_EQ(Flow(kNodeFlow), "^C:\\HOLD\\TK123456.TIC\r\n");
  EXPECT_EQ(Flow(kPointFlow), "C:\\FILES\\NODEDIFF.Z28\r\n");
  EXPECT_FALSE(host_.Exists(kSav));
  EXPECT_FALSE(host_.Exists(kWork));
  EXPECT_FALSE(host_.Exists(kNodeFlag));  // taken and given back
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("ReSent-to 2:200/504.0 H C:\\HOLD\\TK123456.TIC\n"));
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("ReSent-to 1:105/42.7 F C:\\FILES\\NODEDIFF.Z28\n"));
}

TEST_F(ResendPendingTest, StillBusyDestinationIsQueuedAgain) {
  host_.WriteFile(kSav, Encode({kTicRecord, kFileRecord}));
  // The flag exists before the run, so it cannot be taken and the node counts as busy.
  host_.WriteFile(kNodeFlag, "");
  RunStatus status = Resend();
  EXPECT_FALSE(status.stopped());
  // The pending file was renamed away at the start, so this one was created anew by queueing the
  // busy record again. The other record must not be in it.
  EXPECT_EQ(host_.ReadFile(kSav), Encode({kTicRecord}));
  EXPECT_FALSE(host_.Exists(kNodeFlow));
  EXPECT_EQ(Flow(kPointFlow), "C:\\FILES\\NODEDIFF.Z28\r\n");
  EXPECT_TRUE(host_.Exists(kNodeFlag));  // the mailer's flag stays
  EXPECT_THAT(
      host_.stdout_text(),
      HasSubstr("ReSent-to 2:200/504.0 H BSY C:\\HOLD\\TK123456.TIC\n"));

  // Once the mailer is done, the next run attaches it.
  ASSERT_EQ(host_.Remove(kNodeFlag), IoError::kOk);
  EXPECT_FALSE(Resend().stopped());
  EXPECT_EQ(Flow(kNodeFlow), "^C:\\HOLD\\TK123456.TIC\r\n");
  EXPECT_FALSE(host_.Exists(kSav));
}

// With the setting off no flag is looked at, so the one lying there does not hold the attach back.
TEST_F(ResendPendingTest, WithoutBusyFlagsEveryRecordIsAttached) {
  host_.WriteFile(kSav, Encode({kTicRecord}));
  host_.WriteFile(kNodeFlag, "");
  EXPECT_FALSE(Resend(/*busy_flags=*/false).stopped());
  EXPECT_EQ(Flow(kNodeFlow), "^C:\\HOLD\\TK123456.TIC\r\n");
  EXPECT_FALSE(host_.Exists(kSav));
}

// The state a run killed while re-sending leaves: W whole, the first
// record already in its flow file, the second queued again in P.
TEST_F(ResendPendingTest, LeftOverWorkCopyIsHandledAgainFromItsBeginning) {
  // Goes to the TIC's node but has no prefix, so its line is the bare path.
  const PendingRecord busy_again{0, {2, 200, 504, 0}, 'H', "C:\\A.ZIP"};
  host_.WriteFile(kWork, Encode({kFileRecord, busy_again}));
  host_.WriteFile(kPointFlow, "C:\\FILES\\NODEDIFF.Z28\r\n");
  host_.WriteFile(kSav, Encode({busy_again}));

  RunStatus status = Resend();
  EXPECT_FALSE(status.stopped());
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("C:\\FIDO\\ZAM.SA$ present: recovering from previous "
                        "abortion\n"));
  // Nothing is lost; the line written before the kill is written again.
  EXPECT_EQ(Flow(kPointFlow),
            "C:\\FILES\\NODEDIFF.Z28\r\nC:\\FILES\\NODEDIFF.Z28\r\n");
  EXPECT_EQ(Flow(kNodeFlow), "C:\\A.ZIP\r\n");
  // The old pending file was discarded because the work copy still held its record. Had it been
  // kept, the record would still be queued here and the next run would attach it again.
  EXPECT_FALSE(host_.Exists(kSav));
  EXPECT_FALSE(host_.Exists(kWork));
}

// 260 is the first length over the limit. The reader must pass over exactly 12 + 260 = 272 bytes,
// or the record behind it would be decoded from the wrong place.
TEST_F(ResendPendingTest, TooLongRecordIsSkippedAndTheRestHandled) {
  host_.WriteFile(
      kSav, Encode({kTicRecord}) + RawRecord(260, 260) + Encode({kFileRecord}));
  EXPECT_FALSE(Resend().stopped());
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("Error: too long filename in C:\\FIDO\\ZAM.SA$\n"));
  EXPECT_EQ(Flow(kNodeFlow), "^C:\\HOLD\\TK123456.TIC\r\n");
  EXPECT_EQ(Flow(kPointFlow), "C:\\FILES\\NODEDIFF.Z28\r\n");
  EXPECT_FALSE(host_.Exists(kWork));
}

// Seven bytes are less than a header, which counts as the end of the file. A path of 20 bytes with
// 3 present is a read failure. One of 300 with 10 present is too long and ends while being
// skipped. In each case the run goes on to delete the work copy and continues.
TEST_F(ResendPendingTest, CutShortFileEndsTheLoop) {
  const struct {
    const char* name;
    std::string tail;
    const char* message;  // nullptr: ends silently
  } cases[] = {
      {"half a header", RawRecord(5, 0).substr(0, 7), nullptr},
      {"path cut short", RawRecord(20, 3),
       "Error: cannot read C:\\FIDO\\ZAM.SA$\n"},
      {"too long and cut short", RawRecord(300, 10),
       "Error: cannot seek in C:\\FIDO\\ZAM.SA$\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    // Takes the place of the fixture's host for this case, so the checks below read from this one
    // and not through Flow.
    ScopedHost scoped(&host);
    host.WriteFile(kSav, Encode({kTicRecord}) + c.tail);
    EXPECT_FALSE(Resend().stopped());
    EXPECT_EQ(host.ReadFile(kNodeFlow), "^C:\\HOLD\\TK123456.TIC\r\n");
    EXPECT_FALSE(host.Exists(kWork));
    EXPECT_FALSE(host.Exists(kSav));
    if (c.message != nullptr) {
      EXPECT_THAT(host.stdout_text(), HasSubstr(c.message));
    } else {
      EXPECT_THAT(host.stdout_text(), Not(HasSubstr("Error")));
    }
  }
}

// With busy flags the record is dropped when its flag cannot be made, without them when the flow
// line is refused; hence the two messages. Neither may stop the record behind it.
TEST_F(ResendPendingTest, RecordsThatCanNeverBeAttachedAreDropped) {
  const PendingRecord zone4096{0, {4096, 1, 1, 0}, 'F', "C:\\A.ZIP"};
  for (bool busy_flags : {true, false}) {
    SCOPED_TRACE(busy_flags);
    FakeHost host;
    ScopedHost scoped(&host);
    host.WriteFile(kSav, Encode({zone4096, kTicRecord}));
    EXPECT_FALSE(Resend(busy_flags).stopped());
    EXPECT_THAT(
        host.stdout_text(),
        HasSubstr(busy_flags ? "Error: Illegal zone 4096, cannot make BSY"
                             : "Error: Illegal zone 4096, cannot fileattach"));
    EXPECT_EQ(host.ReadFile(kNodeFlow), "^C:\\HOLD\\TK123456.TIC\r\n");
    EXPECT_FALSE(host.Exists(kSav));
    EXPECT_FALSE(host.Exists(kWork));
  }
}

TEST_F(ResendPendingTest, FlowFileThatCannotBeWrittenKeepsItsRecord) {
  host_.WriteFile(kSav, Encode({kTicRecord, kFileRecord}));
  // Fails one open only, so the second run below can write the file.
  host_.FailOpen("00C801F8.HLO", IoError::kSharingViolation, 1);
  EXPECT_FALSE(Resend().stopped());
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("Error: Cannot f/a C:\\HOLD\\TK123456.TIC to "
                        "2:200/504.0\n"));
  // The destination was not busy, yet the record is queued again because its line could not be
  // written. The other record is done and stays out of the queue.
  EXPECT_EQ(host_.ReadFile(kSav), Encode({kTicRecord}));
  EXPECT_EQ(Flow(kPointFlow), "C:\\FILES\\NODEDIFF.Z28\r\n");

  EXPECT_FALSE(Resend().stopped());
  EXPECT_EQ(Flow(kNodeFlow), "^C:\\HOLD\\TK123456.TIC\r\n");
  EXPECT_FALSE(host_.Exists(kSav));
}

TEST_F(ResendPendingTest, RenameOrOpenFailureStopsTheRun) {
  host_.WriteFile(kSav, Encode({kTicRecord}));
  host_.FailRename("ZAM.SAV", IoError::kAccessDenied, 1);
  RunStatus status = Resend();
  ASSERT_TRUE(status.stopped());
  EXPECT_EQ(status.code(), ExitCode::kOutboundRecovery);
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("Error: cannot rename C:\\FIDO\\ZAM.SAV to "
                        "C:\\FIDO\\ZAM.SA$\n"));
  // A failed rename leaves the queue under its own name, so the next run can simply start over.
  EXPECT_EQ(host_.ReadFile(kSav), Encode({kTicRecord}));

  // This time the rename succeeds and opening the work copy fails, so the records now lie under
  // the other name.
  host_.FailOpen("ZAM.SA$", IoError::kAccessDenied, 1);
  status = Resend();
  ASSERT_TRUE(status.stopped());
  EXPECT_EQ(status.code(), ExitCode::kOutboundRecovery);
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("Error: cannot open C:\\FIDO\\ZAM.SA$\n"));
  EXPECT_EQ(host_.ReadFile(kWork), Encode({kTicRecord}));

  // The next run recovers from the work copy.
  EXPECT_FALSE(Resend().stopped());
  EXPECT_EQ(Flow(kNodeFlow), "^C:\\HOLD\\TK123456.TIC\r\n");
}

TEST_F(ResendPendingTest, RecordThatCannotBeQueuedAgainKeepsTheWorkCopy) {
  host_.WriteFile(kSav, Encode({kTicRecord, kFileRecord}));
  host_.WriteFile(kNodeFlag, "");
  // Renaming the queue does not open it, so the failure hits the attempt to append the busy
  // record.
  host_.FailOpen("ZAM.SAV", IoError::kAccessDenied, 1);
  RunStatus status = Resend();
  ASSERT_TRUE(status.stopped());
  EXPECT_EQ(status.code(), ExitCode::kOutboundRecovery);
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("Error: cannot append to C:\\FIDO\\ZAM.SAV\n"));
  // The run stopped at the first record; the work copy still holds both, including the one not yet
  // reached.
  EXPECT_EQ(host_.ReadFile(kWork), Encode({kTicRecord, kFileRecord}));

  ASSERT_EQ(host_.Remove(kNodeFlag), IoError::kOk);
  EXPECT_FALSE(Resend().stopped());
  EXPECT_EQ(Flow(kNodeFlow), "^C:\\HOLD\\TK123456.TIC\r\n");
  // One line only, as the stopped run never came to this record.
  EXPECT_EQ(Flow(kPointFlow), "C:\\FILES\\NODEDIFF.Z28\r\n");
  EXPECT_FALSE(host_.Exists(kWork));
}

// A work copy that outlived its run would make the next run discard P with
// everything queued after it; the run stops instead.
TEST_F(ResendPendingTest, WorkCopyThatCannotBeDeletedStopsTheRun) {
  host_.WriteFile(kSav, Encode({kTicRecord}));
  host_.FailRemove("ZAM.SA$", IoError::kAccessDenied, 1);
  RunStatus status = Resend();
  ASSERT_TRUE(status.stopped());
  EXPECT_EQ(status.code(), ExitCode::kOutboundRecovery);
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("Error: cannot delete C:\\FIDO\\ZAM.SA$\n"));
  EXPECT_TRUE(host_.Exists(kWork));

  EXPECT_FALSE(Resend().stopped());
  // Written by both runs: the first had attached it before the deletion failed, and the second
  // handled the work copy from its beginning. A doubled line is accepted where a lost one is not.
  EXPECT_EQ(Flow(kNodeFlow),
            "^C:\\HOLD\\TK123456.TIC\r\n^C:\\HOLD\\TK123456.TIC\r\n");
  EXPECT_FALSE(host_.Exists(kWork));
}

TEST_F(ResendPendingTest, RecordWithoutAnOutboundStopsAsAConfigError) {
  host_.WriteFile(kSav, Encode({kTicRecord}));
  // No outbounds are listed, so already taking the busy flag reports that there is none.
  OutboundSettings s;
  s.main_zone = 2;
  s.busy_flags = true;
  s.pending_path = kSav;
  RunStatus status = ResendPending(Outbound(s));
  ASSERT_TRUE(status.stopped());
  EXPECT_EQ(status.code(), ExitCode::kFatalConfig);
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("\nNo outbound found in cfgs !\n"));
  // The record is kept, so a run with a corrected configuration can still attach it.
  EXPECT_EQ(host_.ReadFile(kWork), Encode({kTicRecord}));
}

}  // namespace
}  // namespace zam
