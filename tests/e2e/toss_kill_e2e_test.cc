// A toss killed at random moments loses nothing and puts nothing in two
// places. Each round lays out a fresh node of 200 inbound TICs, kills one
// or two runs with SIGKILL after a random delay, lets a normal run finish,
// and then checks what a sysop would find:
//   - every file is in its area with its TIC gone, or still in the inbound
//     with its TIC (or the TIC's ".BAD"), never in both and never in none;
//   - every area with files has a files.bbs of whole lines, each a whole
//     entry of a file of the area (no start of one a kill cut short), and
//     every file placed there has an entry;
//   - flow files hold whole CR LF lines only; each line a mailer acts on
//     (not marked sent with "~") names a placed file, or is the "^" line
//     of a complete TIC for a file attached before it; the same for the
//     attaches queued in the pending-attach file; every placed file is
//     attached to every link.
//     A kill during an attach may leave "~" lines, whole or cut short:
//     they are counted.
// Every tenth TIC names an area that does not exist yet, which the run
// creates for the uplink: after the normal run the area configuration reads
// back without an error line, and those files are in a directory of the
// new area (a kill during a creation may leave an empty directory, so the
// area may live in a numbered variant).
// What a kill may duplicate (attach lines, TICs in TicHold, files.bbs
// entries) and what it leaves (busy flags) is counted and printed.
//
// The test runs as the CTest test "crash_toss_kill" (label "crash"), which
// sets ZAM_CRASH_TEST=1; ZAM_CRASH_SEED=<n> repeats a seed.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/crc32.h"
#include "outbound/pending_record.h"
#include "support/node_tree.h"

namespace zam::testing {
namespace {

constexpr int kTicsPerRound = 200;
constexpr int kRounds = 50;
constexpr int kAreas = 4;

// The links every area forwards to; the flow file and busy flag are
// relative to the node root.
struct Link {
  const char* address;
  int node;
  int point;
  const char* password;
  const char* flow;
  const char* flag;
};
constexpr Link kLinks[] = {
    {"2:5020/2", 2, 0, "PwTwo", "outbound/139c0002.flo",
     "outbound/139c0002.bsy"},
    {"2:5020/3", 3, 0, "PwThree", "outbound/139c0003.flo",
     "outbound/139c0003.bsy"},
    {"2:5020/4.1", 4, 1, "PwPoint", "outbound/139c0004.pnt/00000001.flo",
     "outbound/139c0004.pnt/00000001.bsy"},
};

std::string AreaDir(int area) { return "areas/area" + std::to_string(area); }
constexpr int kNewAreas = 3;
// TIC i goes into a new area when this is >= 0.
int NewAreaOf(int i) { return i % 10 == 9 ? (i / 10) % kNewAreas : -1; }
std::string NewAreaTag(int n) { return "NEWAREA" + std::to_string(n); }
std::string FileName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "CR%06d.DAT", i);
  return name;
}
std::string TicName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "UP%06d.TIC", i);
  return name;
}
std::string BadName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "UP%06d.BAD", i);
  return name;
}
std::string Description(int i) {
  return "Crash test file " + std::to_string(i);
}

bool IsFilesBbs(std::string_view name) {
  if (name.size() != 9) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != "files.bbs"[i])
      return false;
  return true;
}

std::vector<std::string> SplitCrLf(std::string_view text, bool* whole) {
  std::vector<std::string> lines;
  *whole = true;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string_view::npos) {
      *whole = false;
      lines.emplace_back(text.substr(pos));
      break;
    }
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// What the kills left behind that is no loss, summed over all rounds.
struct Leftovers {
  int kills = 0;
  int duplicate_attaches = 0;  // a (link, file) attached more than once
  int orphan_tics = 0;         // TICs in TicHold that nothing attaches
  int duplicate_entries = 0;   // a file with more than one files.bbs entry
  int stale_flags = 0;         // busy flags left after the normal run
  int queued = 0;              // attaches in the pending-attach file
  int skipped_lines = 0;       // flow-file lines marked "~" by a killed run
  int bad_tics = 0;            // TICs renamed to .BAD
  int not_tossed = 0;          // files still in the inbound
  int other_files = 0;         // temporaries left in the area directories
  // What the runs after a kill reported finishing (from the status log).
  int finished_placements = 0;  // "... is already in ...: finishing"
  int resend_recoveries = 0;    // "... present: recovering ..."
};

int CountOccurrences(std::string_view text, std::string_view what) {
  int n = 0;
  for (size_t pos = text.find(what); pos != std::string_view::npos;
       pos = text.find(what, pos + what.size()))
    ++n;
  return n;
}

class TossKillE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("ZAM_CRASH_TEST") == nullptr)
      GTEST_SKIP() << "run by the CTest test crash_toss_kill (label crash); "
                      "set ZAM_CRASH_TEST=1 to run it here";
  }

  // A node with kAreas areas, each linked to the uplink 2:5020/9 and the
  // three kLinks, and 200 TICs from the uplink with small files.
  static void LayOut(const NodeTree& tree, std::mt19937& rng) {
    std::string cfg =
        "Address   2:5020/1\n"
        "OutBound  outbound\n"
        "TicHold   tichold\n"
        "NetFile   inbound\n"
        "StatusLog zam.log\n"
        "BusyFlags\n"
        "CheckCRC\n"
        "NewAreasPath newareas/\n"
        "NewAreasFrom 2:5020/9\n"
        "ProtArea  * 0\n"
        "FileLink  2:5020/9 UpPw *N\n";
    for (const Link& l : kLinks)
      cfg += std::string("FileLink  ") + l.address + " " + l.password +
             " *N N 0 NEWAREA*\n";
    cfg += "TicAreaCfg areas.cfg\n";
    std::string areas = "; areas\r\n";
    for (int a = 0; a < kAreas; ++a) {
      areas += "FileArea  AREA" + std::to_string(a) + " " + AreaDir(a) +
               " * 2:5020/9";
      for (const Link& l : kLinks) areas += std::string(" ") + l.address;
      areas += "\r\n";
      tree.MakeDir(AreaDir(a));
    }
    tree.Write("zam.cfg", cfg);
    tree.Write("areas.cfg", areas);
    tree.MakeDir("outbound");
    tree.MakeDir("tichold");
    std::uniform_int_distribution<int> size(1, 4096);
    for (int i = 0; i < kTicsPerRound; ++i) {
      std::string body(static_cast<size_t>(size(rng)), '\0');
      for (char& c : body) c = static_cast<char>(rng());
      tree.Write("inbound/" + FileName(i), body);
      char crc[16];
      std::snprintf(crc, sizeof crc, "%08X",
                    Crc32Update(0, body.data(), body.size()));
      tree.WriteCrLf(
          "inbound/" + TicName(i),
          "Area " +
              (NewAreaOf(i) >= 0 ? NewAreaTag(NewAreaOf(i))
                                 : "AREA" + std::to_string(i % kAreas)) +
              "\n"
              "Origin 2:5020/9\n"
              "From 2:5020/9\n"
              "File " +
              FileName(i) + "\nDesc " + Description(i) + "\nCRC " + crc +
              "\n"
              "Path 2:5020/9 1700000000 Tue Nov 14 22:13:20 2023 "
              "UTC\n"
              "Seenby 2:5020/9\n"
              "Pw UpPw\n");
    }
  }

  // Checks the node after the normal run; adds what is no fault to *left.
  static void Check(const NodeTree& tree, Leftovers* left) {
    // Where each file and its TIC are.
    std::set<std::string> inbound;
    for (const std::string& n : tree.List("inbound")) inbound.insert(n);
    std::vector<std::set<std::string>> area_files(kAreas);
    for (int a = 0; a < kAreas; ++a)
      for (const std::string& n : tree.List(AreaDir(a)))
        if (!IsFilesBbs(n)) area_files[a].insert(n);
    // The new areas' directories: "NEWAREAn" and its numbered variants.
    std::vector<std::map<std::string, std::set<std::string>>> new_dirs(
        kNewAreas);
    if (tree.Exists("newareas")) {
      for (const std::string& d : tree.List("newareas")) {
        for (int n = 0; n < kNewAreas; ++n) {
          if (d.starts_with(NewAreaTag(n))) {
            auto& files = new_dirs[n]["newareas/" + d];
            for (const std::string& f : tree.List("newareas/" + d))
              if (!IsFilesBbs(f)) files.insert(f);
          }
        }
      }
    }
    std::set<std::string> placed;
    for (int i = 0; i < kTicsPerRound; ++i) {
      const std::string file = FileName(i);
      const int a = i % kAreas;
      bool in_area = false;
      if (NewAreaOf(i) >= 0) {
        for (auto& [dir, files] : new_dirs[NewAreaOf(i)])
          in_area = files.erase(file) > 0 || in_area;
      } else {
        in_area = area_files[a].erase(file) > 0;
      }
      const bool in_inbound = inbound.erase(file) > 0;
      const bool tic = inbound.erase(TicName(i)) > 0;
      const bool bad = inbound.erase(BadName(i)) > 0;
      if (in_area && !in_inbound && !tic && !bad) {
        placed.insert(file);
      } else if (!in_area && in_inbound && (tic || bad)) {
        ++left->not_tossed;
        left->bad_tics += bad;
      } else {
        ADD_FAILURE() << file << ": in area " << in_area << ", in inbound "
                      << in_inbound << ", TIC " << tic << ", .BAD " << bad;
      }
    }
    for (const std::string& n : inbound)
      ADD_FAILURE() << "unexpected file in the inbound: " << n;
    for (int a = 0; a < kAreas; ++a) left->other_files += area_files[a].size();
    for (const auto& dirs : new_dirs)
      for (const auto& [dir, files] : dirs) left->other_files += files.size();

    // files.bbs: whole lines, one known entry per line, every placed file
    // listed.
    std::map<std::string, int> entries;
    for (int a = 0; a < kAreas; ++a) {
      // Found in any case: zam names a new list "Files.Bbs".
      std::string list = AreaDir(a) + "/files.bbs";
      for (const std::string& n : tree.List(AreaDir(a)))
        if (IsFilesBbs(n)) list = AreaDir(a) + "/" + n;
      bool any = false;
      for (int i = a; i < kTicsPerRound; i += kAreas)
        any = any || (placed.count(FileName(i)) && NewAreaOf(i) < 0);
      if (!tree.Exists(list)) {
        EXPECT_FALSE(any) << list << " is missing";
        continue;
      }
      bool whole;
      for (const std::string& line : SplitCrLf(tree.Read(list), &whole)) {
        const std::string name = line.substr(0, line.find(' '));
        const int i = std::atoi(name.c_str() + 2);
        EXPECT_TRUE(name == FileName(i) &&
                    line.ends_with(" " + Description(i)) && i % kAreas == a &&
                    NewAreaOf(i) < 0)
            << list << ": unexpected line \"" << line << "\"";
        EXPECT_TRUE(placed.count(name))
            << list << " lists " << name << ", which is not in the area";
        ++entries[name];
      }
      EXPECT_TRUE(whole) << list << " ends inside a line";
    }
    for (int n = 0; n < kNewAreas; ++n) {
      for (const auto& [dir, files] : new_dirs[n]) {
        std::string list = dir + "/files.bbs";
        for (const std::string& f : tree.List(dir))
          if (IsFilesBbs(f)) list = dir + "/" + f;
        if (!tree.Exists(list)) continue;
        bool whole;
        for (const std::string& line : SplitCrLf(tree.Read(list), &whole)) {
          const std::string name = line.substr(0, line.find(' '));
          const int i = std::atoi(name.c_str() + 2);
          EXPECT_TRUE(name == FileName(i) &&
                      line.ends_with(" " + Description(i)) && NewAreaOf(i) == n)
              << list << ": unexpected line \"" << line << "\"";
          ++entries[name];
        }
        EXPECT_TRUE(whole) << list << " ends inside a line";
      }
    }
    for (const std::string& f : placed) {
      EXPECT_GE(entries[f], 1) << f << " has no files.bbs entry";
      if (entries[f] > 1) ++left->duplicate_entries;
    }

    // The outbound: per link, the attaches of its flow file, then those
    // queued for it in the pending-attach file, in order.
    std::set<std::string> attached_tics;
    const std::vector<PendingRecord> pending = Pending(tree);
    left->queued += static_cast<int>(pending.size());
    for (const Link& link : kLinks) {
      std::vector<std::string> attaches;  // "^" + path for a TIC
      std::set<size_t> queued_from;       // those from zam.SAV
      if (tree.Exists(link.flow)) {
        bool whole;
        for (std::string& a : SplitCrLf(tree.Read(link.flow), &whole)) {
          if (a.starts_with("~")) {
            ++left->skipped_lines;
          } else {
            attaches.push_back(std::move(a));
          }
        }
        EXPECT_TRUE(whole) << link.flow << " ends inside a line";
        // The mailer opens these from its own directory.
        for (const std::string& a : attaches)
          EXPECT_TRUE(a.starts_with("/") || a.starts_with("^/"))
              << link.flow << ": not absolute: " << a;
      }
      for (const PendingRecord& r : pending) {
        if (r.address.node != link.node || r.address.point != link.point)
          continue;
        EXPECT_TRUE(r.prefix == 0 || r.prefix == 1) << r.path;
        attaches.push_back((r.prefix == 1 ? "^" : "") + r.path);
        queued_from.insert(attaches.size() - 1);
      }
      std::map<std::string, int> files_sent, tics_sent;
      for (size_t i = 0; i < attaches.size(); ++i) {
        const std::string& a = attaches[i];
        const bool is_tic = a.starts_with("^");
        const std::string path = is_tic ? a.substr(1) : a;
        const std::string name = path.substr(path.rfind('/') + 1);
        if (!is_tic) {
          EXPECT_TRUE(placed.count(name)) << link.address << " is sent " << path
                                          << ", which is not in its area";
          ++files_sent[name];
          continue;
        }
        // A TIC: whole, for this link, naming a file attached before it.
        attached_tics.insert(name);
        bool whole;
        std::vector<std::string> lines =
            SplitCrLf(tree.Read("tichold/" + name), &whole);
        EXPECT_TRUE(whole && !lines.empty() &&
                    lines.back() == std::string("Pw ") + link.password)
            << a << (queued_from.count(i) ? " (queued)" : "") << " for "
            << link.address << " is not complete";
        std::string file;
        for (const std::string& t : lines)
          if (t.starts_with("File ")) file = t.substr(5);
        EXPECT_GE(files_sent[file], 1)
            << name << " for " << link.address << " names " << file
            << ", which is not attached before it";
        ++tics_sent[file];
      }
      for (const std::string& f : placed) {
        EXPECT_GE(files_sent[f], 1) << f << " is not sent to " << link.address;
        EXPECT_GE(tics_sent[f], 1)
            << "no TIC of " << f << " is sent to " << link.address;
        if (files_sent[f] > 1) left->duplicate_attaches += files_sent[f] - 1;
      }
    }
    for (const std::string& t : tree.List("tichold"))
      if (!attached_tics.count(t)) ++left->orphan_tics;
    for (const Link& link : kLinks) left->stale_flags += tree.Exists(link.flag);
    EXPECT_FALSE(tree.Exists("zam.SA$")) << "work copy left by a normal run";
  }

  static std::vector<PendingRecord> Pending(const NodeTree& tree) {
    std::vector<PendingRecord> out;
    if (!tree.Exists("zam.SAV")) return out;
    const std::string bytes = tree.Read("zam.SAV");
    std::span<const uint8_t> rest(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    while (!rest.empty()) {
      PendingRecord r;
      size_t used = 0;
      DecodeResult d = DecodePendingRecord(rest, &r, &used);
      if (d != DecodeResult::kOk) {
        ADD_FAILURE() << "zam.SAV: a record is cut short or too long";
        break;
      }
      out.push_back(r);
      rest = rest.subspan(used);
    }
    return out;
  }
};

TEST_F(TossKillE2eTest, RandomKillsLoseNoFileAndPutNoneInTwoPlaces) {
  uint32_t seed = std::random_device{}();
  if (const char* s = std::getenv("ZAM_CRASH_SEED"))
    seed = static_cast<uint32_t>(std::strtoul(s, nullptr, 10));
  std::printf("crash test seed %u (repeat with ZAM_CRASH_SEED=%u)\n", seed,
              seed);
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 rng(seed);

  // How long an uninterrupted toss of one round takes here.
  double full_ms;
  {
    NodeTree tree;
    LayOut(tree, rng);
    auto start = std::chrono::steady_clock::now();
    ZamRun run = tree.Run({});
    full_ms = std::chrono::duration<double, std::milli>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    Leftovers none;
    Check(tree, &none);
    ASSERT_EQ(none.not_tossed, 0) << "an uninterrupted toss left files";
    ASSERT_FALSE(HasFailure());
  }
  std::printf("an uninterrupted toss of %d TICs takes %.0f ms\n", kTicsPerRound,
              full_ms);

  Leftovers left;
  std::uniform_real_distribution<double> delay(0.0, full_ms * 1.1);
  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    NodeTree tree;
    LayOut(tree, rng);
    // One kill, sometimes a second one in the run that recovers. In every
    // third round a mailer holds the first link's flag during the first
    // run, so its attaches are queued, and has let go before the second,
    // which is killed while it re-sends them.
    const bool mailer = round % 3 == 2;
    const int kills = mailer ? 2 : 1 + static_cast<int>(rng() % 2);
    if (mailer) tree.Write(kLinks[0].flag, "");
    for (int k = 0; k < kills; ++k) {
      ZamProcess p = tree.Start({});
      const double ms = k == 0 ? delay(rng) : delay(rng) / 4;
      std::this_thread::sleep_for(
          std::chrono::microseconds(static_cast<int64_t>(ms * 1000)));
      p.Kill(SIGKILL);
      p.Wait();
      ++left.kills;
      if (mailer && k == 0) std::filesystem::remove(tree.Path(kLinks[0].flag));
    }
    ZamRun run = tree.Run({});
    EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 1)
        << "round " << round << ": exit " << run.exit_code << "\n"
        << run.out;
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " +
                 std::to_string(seed));
    EXPECT_EQ(run.out.find("Cfg Error"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Unknown or out of sequence"), std::string::npos)
        << run.out;
    Check(tree, &left);
    // The configuration as the normal run left it reads back cleanly.
    ZamRun again = tree.Run({});
    EXPECT_EQ(again.out.find("Cfg Error"), std::string::npos) << again.out;
    EXPECT_EQ(again.out.find("Unknown or out of sequence"), std::string::npos)
        << again.out;
    const std::string log = tree.Read("zam.log");
    left.finished_placements += CountOccurrences(log, ": finishing");
    left.resend_recoveries +=
        CountOccurrences(log, "present: recovering from previous abortion");
  }

  std::printf(
      "%d kills in %d rounds of %d TICs; after the normal runs:\n"
      "  files still in the inbound %d (of them .BAD %d)\n"
      "  attaches written twice     %d\n"
      "  TICs in TicHold unattached %d\n"
      "  files.bbs entries twice    %d\n"
      "  busy flags left behind     %d\n"
      "  attaches queued (.SAV)     %d\n"
      "  flow-file lines left \"~\"   %d\n"
      "  other files in areas       %d\n"
      "runs that finished a killed placement %d, resumed a killed re-send "
      "%d\n",
      left.kills, kRounds, kTicsPerRound, left.not_tossed, left.bad_tics,
      left.duplicate_attaches, left.orphan_tics, left.duplicate_entries,
      left.stale_flags, left.queued, left.skipped_lines, left.other_files,
      left.finished_placements, left.resend_recoveries);
}

}  // namespace
}  // namespace zam::testing
