// Re-sending killed at random moments, on the real host: whatever the
// moment, the runs after it leave every queued attach in its flow file
// (whole lines only, possibly twice, besides lines marked skipped) or
// queued again exactly once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/file_names.h"
#include "outbound/outbound.h"
#include "outbound/pending_record.h"
#include "outbound/resend_pending.h"
#include "platform/host.h"
#include "platform/posix_host.h"
#include "support/node_tree.h"

namespace zam {
namespace {

constexpr int kDestinations = 40;
constexpr int kRecords = 1500;
constexpr int kRounds = 25;

// Every fifth destination is held busy by "the mailer".
bool IsBusy(int d) { return d % 5 == 0; }

FidoAddress Destination(int d) {
  return {2, 200, static_cast<int16_t>(d + 1), 0};
}

// The real host without its screen output, which would only clutter the
// test log with thousands of "ReSent-to" lines.
class QuietHost : public PosixHost {
 public:
  void WriteStdout(std::string_view) override {}
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

class ResendKillTest : public ::testing::Test {
 protected:
  Outbound MakeOutbound() const {
    OutboundSettings s;
    s.outbounds = {{0, tree_->Path("out")}};
    s.main_zone = 2;
    s.busy_flags = true;
    s.pending_path = tree_->Path("zam.SAV");
    return Outbound(s);
  }

  // Queues the records the way a toss does when all are busy.
  void Queue() {
    const Outbound outbound = MakeOutbound();
    for (int i = 0; i < kRecords; ++i) {
      const int d = i % kDestinations;
      const std::string path = tree_->Path("files/F" + std::to_string(i));
      ASSERT_EQ(outbound.AttachFile(path, AttachPrefix::kNone, Destination(d),
                                    'F', /*busy=*/true),
                AttachResult::kDone);
    }
    for (int d = 0; d < kDestinations; ++d) {
      if (!IsBusy(d)) continue;
      ASSERT_EQ(outbound.CreateBusyFlag(Destination(d)),
                BusyFlagResult::kCreated);
    }
  }

  // Runs ResendPending in a child process; kills it after `delay_us` (it
  // may be done by then), or lets it end when `delay_us` is negative.
  void RunAndKill(int delay_us) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      QuietHost quiet;
      ScopedHost scoped(&quiet);
      RunStatus status = ResendPending(MakeOutbound());
      _exit(status.stopped() ? 3 : 0);
    }
    if (delay_us >= 0) {
      usleep(delay_us);
      kill(pid, SIGKILL);
    }
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    if (WIFEXITED(wstatus)) {
      ASSERT_EQ(WEXITSTATUS(wstatus), 0);
    }
  }

  void CheckNothingLost() {
    const Outbound outbound = MakeOutbound();
    // Expected destination per file.
    std::map<std::string, int> want;
    for (int i = 0; i < kRecords; ++i) {
      want[tree_->Path("files/F" + std::to_string(i))] = i % kDestinations;
    }
    std::map<std::string, int> in_flow;
    for (int d = 0; d < kDestinations; ++d) {
      const std::string flow = "out/" + MakeFlowFileName(Destination(d), 'F');
      for (const std::string& line : Lines(tree_->Read(flow))) {
        ASSERT_FALSE(line.empty());
        // Left marked, whole or cut short, by a kill before the line was
        // made live; the mailer skips it, and the next run writes it again.
        if (line.front() == '~') continue;
        ASSERT_EQ(line.back(), '\r') << "cut line in " << flow;
        const std::string path = line.substr(0, line.size() - 1);
        ASSERT_EQ(want.count(path), 1u) << "unknown line " << path;
        EXPECT_EQ(want[path], d);
        ++in_flow[path];
      }
    }
    // The queue that is left: whole records for busy destinations, each
    // once.
    std::multiset<std::string> queued;
    const std::string sav = tree_->Read("zam.SAV");
    std::span<const uint8_t> rest(reinterpret_cast<const uint8_t*>(sav.data()),
                                  sav.size());
    while (!rest.empty()) {
      PendingRecord r;
      size_t consumed = 0;
      ASSERT_EQ(DecodePendingRecord(rest, &r, &consumed), DecodeResult::kOk);
      queued.insert(r.path);
      rest = rest.subspan(consumed);
    }
    // A kill while a run held a destination's busy flag leaves that flag
    // behind, so later runs take the destination for busy and queue its
    // attaches: such a record can be both in the flow file (written before
    // the kill) and queued again, never in neither.
    for (const auto& [path, d] : want) {
      EXPECT_LE(queued.count(path), 1u) << path;
      EXPECT_GE(in_flow[path] + queued.count(path), 1u) << path;
      if (IsBusy(d)) {
        EXPECT_EQ(in_flow[path], 0) << path;
      }
    }
    EXPECT_FALSE(tree_->Exists("zam.SA$"));
  }

  std::unique_ptr<zam::testing::NodeTree> tree_;
};

TEST_F(ResendKillTest, KilledAtRandomMomentsLosesNothing) {
  std::mt19937 random(20261218);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    tree_ = std::make_unique<zam::testing::NodeTree>();
    ASSERT_NO_FATAL_FAILURE(Queue());
    // One to three kills in a row, then a run that ends on its own.
    const int kills = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < kills; ++k) {
      ASSERT_NO_FATAL_FAILURE(RunAndKill(static_cast<int>(random() % 40000)));
    }
    ASSERT_NO_FATAL_FAILURE(RunAndKill(-1));
    ASSERT_NO_FATAL_FAILURE(CheckNothingLost());
  }
}

}  // namespace
}  // namespace zam
