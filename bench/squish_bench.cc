// Times writing one message into a Squish base of 100,000 messages against
// writing it into an empty base, per message: the write alone (area open),
// and the whole open-write-close cycle an announcement makes. A write
// touches the base header, the last frame and the end of the index, so both
// figures should be about the same.
//
// Usage: squish_bench [directory]   (default /dev/shm)
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "msgapi/msgapi.h"
#include "platform/host.h"

namespace zam {
namespace {

// The printed table and ratio line spell this size out as literal text, so a new value needs those
// strings changed too.
constexpr uint32_t kBigBase = 100000;
// Rounds per timed loop, and the divisor of the sums. TimeBig appends twice this many messages, so
// the big base grows from 100,000 to 102,000 while it is measured.
constexpr int kRounds = 1000;

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

XMsg Header() {
  XMsg h;
  h.attr = kMsgLocal;
  SetField(h.from, "ZAM NT");
  SetField(h.to, "All");
  SetField(h.subject, "New files in FOO");
  h.orig = {2, 5020, 1, 0};
  h.dest = {2, 5020, 1, 0};
  SetField(h.date_text, "01 Jan 26  00:00:00");
  return h;
}

// The text is built on the first call and kept. Main fills the big base before any timing, so that
// cost falls outside the measured loops.
const std::string& Text() {
  static const std::string text = [] {
    std::string t = "Area FOO\r\r";
    for (int i = 0; i < 5; ++i) {
      t += "FILE" + std::to_string(i) +
           ".ZIP   123456  A description of a new file in this area\r";
    }
    t += "\r--- ZAM NT 2.34+\r * Origin: A node (2:5020/1.0)\r";
    // The terminating NUL belongs to the string, so text.size() in Write counts it.
    t.push_back('\0');
    return t;
  }();
  return text;
}

// Writes one whole message and reports a failure at any of the three steps. An early return still
// destroys the message through its unique_ptr.
bool Write(MsgArea* area) {
  std::unique_ptr<Msg> msg = area->OpenMsg(MsgOpenMode::kCreate, 0);
  if (msg == nullptr) return false;
  XMsg h = Header();
  const std::string& text = Text();
  if (msg->Write(false, &h, text, static_cast<uint32_t>(text.size()),
                 "\x01MSGID: 2:5020/1.0 6955b900") != MsgApiError::kNone) {
    return false;
  }
  return msg->Close() == MsgApiError::kNone;
}

void RemoveBase(const std::string& base) {
  (void)CurrentHost().Remove(base + ".sqd");
  (void)CurrentHost().Remove(base + ".sqi");
}

// A missing base is created without an error, so TimeBig depends on Main having filled the base
// under the same name.
std::unique_ptr<MsgArea> OpenBase(const std::string& base) {
  return MsgOpenArea(base, AreaOpenMode::kCreateIfMissing,
                     kAreaTypeSquish | kAreaTypeEcho);
}

struct Figures {
  double write_us = 0;  // per message, area open
  double cycle_us = 0;  // per message, open + write + close
};

// Each round starts from an empty base.
bool TimeEmpty(const std::string& base, Figures* out) {
  // The braces start both sums at zero; a plain declaration would leave them indeterminate.
  Clock::duration write{}, cycle{};
  for (int i = 0; i < kRounds; ++i) {
    RemoveBase(base);
    auto area = OpenBase(base);
    if (area == nullptr) return false;
    auto t0 = Clock::now();
    if (!Write(area.get())) return false;
    write += Clock::now() - t0;
    // Ends the area before its files are removed for the second measurement.
    area.reset();
    RemoveBase(base);
    // Creating the files is not part of a write.
    if (OpenBase(base) == nullptr) return false;
    // The temporary area opened above is already destroyed here, so the clock covers reopening
    // existing files that hold no messages.
    t0 = Clock::now();
    area = OpenBase(base);
    if (area == nullptr || !Write(area.get()) ||
        area->Close() != MsgApiError::kNone) {
      return false;
    }
    cycle += Clock::now() - t0;
  }
  RemoveBase(base);
  // Micros returns a double, so fractions survive: a sum of 12,500 us over 1,000 rounds gives
  // 12.5.
  out->write_us = Micros(write) / kRounds;
  out->cycle_us = Micros(cycle) / kRounds;
  return true;
}

bool TimeBig(const std::string& base, Figures* out) {
  auto area = OpenBase(base);
  if (area == nullptr) return false;
  Clock::duration write{}, cycle{};
  for (int i = 0; i < kRounds; ++i) {
    auto t0 = Clock::now();
    if (!Write(area.get())) return false;
    write += Clock::now() - t0;
  }
  // The cycles below must open the base themselves, so the area used for the plain writes goes
  // first.
  area.reset();
  for (int i = 0; i < kRounds; ++i) {
    auto t0 = Clock::now();
    // From the second round on, this also destroys the previous round's area object, already
    // closed, after the new one has opened.
    area = OpenBase(base);
    if (area == nullptr || !Write(area.get()) ||
        area->Close() != MsgApiError::kNone) {
      return false;
    }
    cycle += Clock::now() - t0;
  }
  out->write_us = Micros(write) / kRounds;
  out->cycle_us = Micros(cycle) / kRounds;
  return true;
}

int Main(int argc, char** argv) {
  Host& host = CurrentHost();
  const std::string dir = argc > 1 ? argv[1] : "/dev/shm";
  const std::string tag = std::to_string(host.Now());
  const std::string empty = dir + "/zam_squish_bench_empty_" + tag;
  const std::string big = dir + "/zam_squish_bench_big_" + tag;

  std::printf("building a base of %u messages in %s ...\n", kBigBase,
              dir.c_str());
  auto t0 = Clock::now();
  {
    // The lock is held for the whole build, and the area is destroyed at the end of this block,
    // before TimeBig opens the base.
    auto area = OpenBase(big);
    if (area == nullptr || area->Lock() != MsgApiError::kNone) {
      std::fprintf(stderr, "cannot create %s\n", big.c_str());
      return 1;
    }
    for (uint32_t i = 0; i < kBigBase; ++i) {
      if (!Write(area.get())) {
        std::fprintf(stderr, "write %u failed\n", i);
        RemoveBase(big);
        return 1;
      }
    }
  }
  std::printf("  built in %.2f s\n", Micros(Clock::now() - t0) / 1e6);

  Figures e, b;
  bool ok = TimeEmpty(empty, &e) && TimeBig(big, &b);
  // Both bases are removed before the result is checked, since a failed round returns without
  // cleaning up.
  RemoveBase(big);
  RemoveBase(empty);
  if (!ok) {
    std::fprintf(stderr, "a timed write failed\n");
    return 1;
  }
  std::printf("\n%-34s %12s %16s\n", "per message (us)", "empty base",
              "100,000 messages");
  std::printf("%-34s %12.1f %16.1f\n", "write, area open", e.write_us,
              b.write_us);
  std::printf("%-34s %12.1f %16.1f\n", "open area, write, close area",
              e.cycle_us, b.cycle_us);
  std::printf("\nratio 100,000 / empty: write %.2f, cycle %.2f\n",
              b.write_us / e.write_us, b.cycle_us / e.cycle_us);
  return 0;
}

}  // namespace
}  // namespace zam

int main(int argc, char** argv) { return zam::Main(argc, argv); }
