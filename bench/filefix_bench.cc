// Times FileFix on large configurations: a request "+*" from a link that
// may have every area, answered against 2,000 and 20,000 FileAreas and the
// five real FileBone lists (each area is linked, the Action Report written
// in parts, the area configuration rewritten), and the rewrite of the
// area configuration alone. Both should be linear in the number of areas:
// the same microseconds per area at both sizes. Beside them, measured in
// the same run: reading the same configuration, and copying the file
// through the same temp-then-swap replacer (the floor of a rewrite).
//
// Usage: filefix_bench [directory [filebone-folder]]
//        (defaults /dev/shm and ../shared/realdata/filebone)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "areamgr/area_config_rewrite.h"
#include "areamgr/filefix_scan.h"
#include "config/config.h"
#include "config/read_configuration.h"
#include "core/file_replacer.h"
#include "core/log.h"
#include "msg/message_area.h"
#include "msg/message_writer.h"
#include "msg/msg_serial.h"
#include "msgapi/msgapi.h"
#include "platform/posix_host.h"

namespace zam {
namespace {

constexpr int kRounds = 3;
// ConfigText and Main index this array. ConfigText takes entries 0 to 4, so its loop bound must
// follow when the array changes length.
const char* const kLists[] = {"agoranet-file.na", "fsxnet-file-2018.na",
                              "fsxnet-file-2025.na", "zer0net-file.na",
                              "araknet-file.na"};

using Clock = std::chrono::steady_clock;

// The double representation keeps fractions of a microsecond, which count once Main divides by the
// number of areas.
double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// The log lines of 20,000 additions would cost the terminal, not FileFix.
class QuietHost : public PosixHost {
 public:
  void WriteStdout(std::string_view) override {}
};

// fclose comes first in the return expression, so the file is closed even after a short write, and
// an error that shows up only when the buffer is flushed still gives false.
bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Gives an empty string both for an empty file and for one that cannot be opened. Binary mode and
// append with a length keep zero bytes and line ends as they are.
std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
    bytes.append(buffer, n);
  }
  std::fclose(f);
  return bytes;
}

// Builds a configuration whose parts must agree with StoreRequest: the NetMail path is the base
// Time passes to it, Address is the request's destination, and the FileLink line for 2:5020/2
// carries the word the request has as its subject.
std::string ConfigText(const std::string& dir, const std::string& bones,
                       int areas) {
  std::string text =
      "Address 2:5020/1\nTicHold " + dir +
      "/hold\nMsgSize 16384\n"
      "AutoLink FileFix\nNetMail " +
      dir +
      "/netmail -$\nProtArea * 0\n"
      "FileLink 2:5020/2 Secret N O 10\nFileLink 2:5020/3 Three N\n";
  for (int i = 0; i < 5; ++i) {
    text += "FileBone " + bones + "/" + kLists[i] + " Sysop Raid 2:5020/3 0\n";
  }
  for (int i = 0; i < areas; ++i) {
    // Counting from 100000 keeps the names at one width and in ascending order: AREA100000 to
    // AREA119999 for 20,000 areas. Each area starts with the single link 2:5020/3, so the
    // requesting link 2:5020/2 is new in each.
    text += "FileArea AREA" + std::to_string(100000 + i) + " " + dir +
            "/areas/a * 2:5020/3\n";
  }
  return text;
}

// Removes the files of the previous round before creating the area anew, so that a scan meets one
// request and not one more per round. The results of Remove are ignored because in the first round
// there is nothing to remove.
bool StoreRequest(const std::string& base) {
  (void)CurrentHost().Remove(base + ".sqd");
  (void)CurrentHost().Remove(base + ".sqi");
  (void)CurrentHost().Remove(base + ".ZAM");
  std::unique_ptr<MsgArea> area =
      OpenMessageArea(base, AreaOpenMode::kCreateIfMissing, kAreaTypeSquish);
  if (!area) return false;
  MessageHeading heading;
  heading.from = "Link Two";
  heading.to = "FileFix";
  heading.subject = "Secret";
  heading.orig = {2, 5020, 2, 0};
  heading.dest = {2, 5020, 1, 0};
  // Both texts contain zero bytes, so their lengths are given explicitly; a constructor taking
  // only a pointer would stop at the first zero. The 20 takes in the written \0 and the literal's
  // own terminator, the 4 ends with the written \0.
  const bool ok = WriteNewMessage(area.get(), heading, MessageTimes{},
                                  std::string("\x01MSGID: 2:5020/2 1\0", 20),
                                  {std::string_view("+*\r\0", 4)});
  // The close stands left of && so that it runs even when the write failed.
  return CloseMessageArea(std::move(area)) && ok;
}

// Times are totals in microseconds for the whole configuration; Main divides them by the number of
// areas. The huge start values make the first round's std::min take the measured time.
struct Figures {
  double request_us = 1e300;  // the whole scan with one "+*" request
  double rewrite_us = 1e300;  // RewriteAreaConfig after it
  double read_us = 1e300;     // ReadConfiguration of the same file
  double copy_us = 1e300;     // the file copied through a FileReplacer
  size_t bytes = 0;
};

bool Time(const std::string& dir, const std::string& bones, int areas,
          Figures* out) {
  const std::string cfg = dir + "/zam.cfg";
  const std::string text = ConfigText(dir, bones, areas);
  out->bytes = text.size();
  // The scan changes the configuration file, so each round writes the original text again and
  // reads it into a new Config. Each figure keeps its own minimum, so the four may come from
  // different rounds.
  for (int round = 0; round < kRounds; ++round) {
    if (!WriteFile(cfg, text)) return false;
    MsgSerial serial;
    if (!StoreRequest(dir + "/netmail")) return false;
    Config config;
    auto t0 = Clock::now();
    if (ReadConfiguration(cfg, &config).stopped()) return false;
    out->read_us = std::min(out->read_us, Micros(Clock::now() - t0));

    t0 = Clock::now();
    if (ScanFileFixRequests(&config, &serial).stopped()) return false;
    out->request_us = std::min(out->request_us, Micros(Clock::now() - t0));
    // Guards against timing a request that did nothing: area 0 starts with one link and must have
    // two after the scan. The check falls between two measurements and is in neither.
    if (config.file_areas[0].links.size() != 2) {
      std::fprintf(stderr, "the request linked nothing\n");
      return false;
    }

    t0 = Clock::now();
    if (!RewriteAreaConfig(&config)) return false;
    out->rewrite_us = std::min(out->rewrite_us, Micros(Clock::now() - t0));

    // The inner block ends before the clock is read, so destroying the replacer counts as part of
    // the copy. The file read here is the one just rewritten, with the added links.
    t0 = Clock::now();
    {
      FileReplacer replacer(cfg, ".$$$");
      File* file = replacer.Begin();
      std::string copy = ReadFile(cfg);
      if (file == nullptr ||
          file->Write(copy.data(), copy.size()) != IoError::kOk ||
          replacer.Commit() != IoError::kOk) {
        return false;
      }
    }
    out->copy_us = std::min(out->copy_us, Micros(Clock::now() - t0));
  }
  return true;
}

int Main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : "/dev/shm";
  const std::string bones = argc > 2 ? argv[2] : "../shared/realdata/filebone";
  // Probes only the first list, to catch a wrong folder before any directory is made.
  if (access((bones + "/" + kLists[0]).c_str(), R_OK) != 0) {
    std::fprintf(stderr, "no FileBone lists in %s\n", bones.c_str());
    return 1;
  }
  const std::string dir =
      root + "/zam_filefix_bench_" + std::to_string(getpid());
  QuietHost host;
  ScopedHost scoped(&host);
  (void)host.MakeDirectory(dir);
  (void)host.MakeDirectory(dir + "/hold");
  (void)host.MakeDirectory(dir + "/areas");
  (void)host.MakeDirectory(dir + "/areas/a");
  if (MsgOpenApi(MsgApiMinInfo{0, 0}) != 0) return 1;
  Figures small, big;
  // A failure at 2,000 areas skips the 20,000 run. The result is tested only after the message API
  // is closed and the directory removed, so both happen on failure too.
  const bool ok =
      Time(dir, bones, 2000, &small) && Time(dir, bones, 20000, &big);
  (void)MsgCloseApi();
  (void)std::system(("rm -rf '" + dir + "'").c_str());
  if (!ok) {
    std::fprintf(stderr, "the benchmark failed in %s\n", dir.c_str());
    return 1;
  }
  std::printf("%-44s %12s %12s\n", "microseconds per area (best of 3)", "2,000",
              "20,000");
  // Expects a total for 2,000 areas in a and for 20,000 in b: totals of 5,000 and 60,000 us print
  // as 2.500 and 3.000.
  auto row = [](const char* name, double a, double b) {
    std::printf("%-44s %12.3f %12.3f\n", name, a / 2000, b / 20000);
  };
  row("request \"+*\": scan, link, reply, rewrite", small.request_us,
      big.request_us);
  row("RewriteAreaConfig", small.rewrite_us, big.rewrite_us);
  row("baseline: reading the configuration", small.read_us, big.read_us);
  row("floor: copying it through FileReplacer", small.copy_us, big.copy_us);
  std::printf("%-44s %12zu %12zu\n", "configuration bytes", small.bytes,
              big.bytes);
  // Compares costs per area, so linear growth gives about 1: 4,000 us at 2,000 areas is 2.0 each,
  // 50,000 us at 20,000 is 2.5 each, and the ratio 1.25 is within the goal.
  const double request_ratio =
      (big.request_us / 20000) / (small.request_us / 2000);
  const double rewrite_ratio =
      (big.rewrite_us / 20000) / (small.rewrite_us / 2000);
  std::printf(
      "\nratio 20,000 / 2,000 per area: request %.2f, rewrite %.2f "
      "(goal: under 1.3)\n",
      request_ratio, rewrite_ratio);
  return 0;
}

}  // namespace
}  // namespace zam

int main(int argc, char** argv) { return zam::Main(argc, argv); }
