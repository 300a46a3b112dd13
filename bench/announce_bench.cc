// Times announcing the new files of a run: 1,000 and 10,000 files in 20
// areas, all taken by one Squish echomail announce area, with "<BAD>" and
// "<DEF>" areas that walk the list too. The cost should be linear in the
// number of files: the same milliseconds per 1,000 files at both sizes.
// Beside it, the floor: writing the very messages the announcer wrote,
// ready made, one library write each.
//
// Usage: announce_bench [directory]   (default /dev/shm)
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "areamgr/announce_new_files.h"
#include "config/config.h"
#include "msg/msg_serial.h"
#include "msgapi/msgapi.h"
#include "platform/host.h"
#include "tic/new_file_rec.h"

namespace zam {
namespace {

constexpr int kRounds = 3;

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Builds n records with distinct names and sizes. i % 20 spreads them evenly over AREA0 to AREA19,
// so file 45 becomes FILE45.ZIP in AREA5, and all of these tags fit the AREA* mask used in Time.
NewFileList Files(int n) {
  NewFileList files;
  for (int i = 0; i < n; ++i) {
    NewFileRec f;
    f.file_name = "FILE" + std::to_string(i) + ".ZIP";
    f.area_tag = "AREA" + std::to_string(i % 20);
    f.size = 100000 + i;
    f.origin = {2, 5020, static_cast<int16_t>(i % 100), 0};
    f.description =
        "    A new file for the benchmark, with a description of two\r"
        "    lines as most TICs bring them.";
    files.push_back(std::move(f));
  }
  return files;
}

// Deletes the data and index files of a Squish base. Results are dropped because the files need
// not exist, as before a first run.
void RemoveBase(const std::string& base) {
  (void)CurrentHost().Remove(base + ".sqd");
  (void)CurrentHost().Remove(base + ".sqi");
}

AnnounceArea Area(const std::string& tag, const std::string& path,
                  const char* mask) {
  AnnounceArea a;
  a.tag = tag;
  a.path = path;
  a.type = kAreaTypeSquish | kAreaTypeEcho;
  a.from_node = {2, 5020, 1, 0};
  a.to_node = a.from_node;
  a.from_name = "ZAM";
  a.to_name = "All";
  a.subject = "New files";
  a.origin = "Benchmark node";
  a.announce_masks = {mask};
  return a;
}

// The texts of every message of the base.
std::vector<std::string> Texts(const std::string& base) {
  // The list comes back empty when the base cannot be opened, and a message that cannot be opened
  // or read is left out, so the list's size counts the messages actually read back.
  std::vector<std::string> texts;
  auto area = MsgOpenArea(base, AreaOpenMode::kExisting, kAreaTypeSquish);
  if (area == nullptr) return texts;
  for (uint32_t n = 1; n <= area->HighMsg(); ++n) {
    auto msg = area->OpenMsg(MsgOpenMode::kRead, n);
    if (msg == nullptr) continue;
    // The string gets its full length first, as Read is handed it as the buffer with no separate
    // size.
    std::string text(msg->TextLength(), '\0');
    if (msg->Read(nullptr, 0, text) != kMsgReadFailed) texts.push_back(text);
  }
  return texts;
}

struct Figures {
  double announce_ms = 0;  // best round
  double floor_ms = 0;
  size_t messages = 0;
};

// Each round times the announcer, reads its messages back, then times writing those same texts
// into a second base, so both figures cover the same messages. The best time of each is kept,
// while messages holds the last round's count. After a false return the figures must not be used.
bool Time(const std::string& dir, int n, Figures* out) {
  const std::string base = dir + "/zam_announce_bench";
  const std::string floor = dir + "/zam_announce_bench_floor";
  // Far above any real time, so the first round's std::min replaces it.
  out->announce_ms = out->floor_ms = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    // Messages left by an earlier round would be read back by Texts and swell the floor.
    RemoveBase(base);
    Config config;
    config.announce_areas = {
        Area("ANNOUNCE", base, "AREA*"),
        Area("BAD", dir + "/zam_announce_bench_bad", "<BAD>"),
        Area("DEF", dir + "/zam_announce_bench_def", "<DEF>")};
    // Rebuilt each round before the clock starts, since the announcer takes the list through a
    // non-const pointer and could leave it changed.
    NewFileList files = Files(n);
    MsgSerial serial;
    auto t0 = Clock::now();
    if (AnnounceNewFiles(&files, &config, &serial).stopped()) return false;
    out->announce_ms = std::min(out->announce_ms, Millis(Clock::now() - t0));

    const std::vector<std::string> texts = Texts(base);
    out->messages = texts.size();
    RemoveBase(floor);
    XMsg header;
    SetField(header.subject, "New files");
    // Opening and closing the base count toward the floor, as the clock is read only after
    // Close().
    t0 = Clock::now();
    auto area = MsgOpenArea(floor, AreaOpenMode::kCreateIfMissing,
                            kAreaTypeSquish | kAreaTypeEcho);
    if (area == nullptr) return false;
    for (const std::string& text : texts) {
      auto msg = area->OpenMsg(MsgOpenMode::kCreate, 0);
      if (msg == nullptr ||
          msg->Write(false, &header, text, static_cast<uint32_t>(text.size()),
                     "\x01MSGID: 2:5020/1.0 00000001") != MsgApiError::kNone ||
          msg->Close() != MsgApiError::kNone) {
        return false;
      }
    }
    if (area->Close() != MsgApiError::kNone) return false;
    out->floor_ms = std::min(out->floor_ms, Millis(Clock::now() - t0));
  }
  RemoveBase(base);
  RemoveBase(floor);
  return true;
}

int Main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/dev/shm";
  Figures small, big;
  if (!Time(dir, 1000, &small) || !Time(dir, 10000, &big)) {
    std::fprintf(stderr, "announcing into %s failed\n", dir.c_str());
    return 1;
  }
  std::printf("%-32s %12s %12s\n", "ms per 1,000 files (best of 3)",
              "1,000 files", "10,000 files");
  // The big run handles ten times 1,000 files, so its time is divided by 10: 50 ms for 10,000
  // files prints as 5.00.
  std::printf("%-32s %12.2f %12.2f\n", "AnnounceNewFiles", small.announce_ms,
              big.announce_ms / 10);
  std::printf("%-32s %12.2f %12.2f\n", "floor: the same messages written",
              small.floor_ms, big.floor_ms / 10);
  std::printf("%-32s %12zu %12zu\n", "messages (parts) written", small.messages,
              big.messages);
  std::printf("\nratio 10,000 / 1,000 per file: %.2f (linear: 1.0)\n",
              (big.announce_ms / 10) / small.announce_ms);
  return 0;
}

}  // namespace
}  // namespace zam

int main(int argc, char** argv) { return zam::Main(argc, argv); }
