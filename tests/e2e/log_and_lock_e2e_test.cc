// The status log and the instance lock against the files they must never
// be or split: a log that is a configuration file under any name, two runs
// sharing one log, and one configuration file spelled in several ways.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "platform/host.h"
#include "support/node_tree.h"

namespace zam::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Runs zam with awkward names for its log and configuration, alone or several at a time, and
// checks exit codes, output and the bytes left on disk. Where runs must overlap, a HeldLock takes
// zam.BSY first, the processes are started, and only then is the lock let go and each process
// waited for. Waiting before the release would leave the test and the runs waiting for each other.
// This minimal configuration names no inbound, so a run with it has nothing to toss.
constexpr char kMinimalConfig[] =
    "Address 2:5020/1\n"
    "OutBound outbound\\\n"
    "TicHold tichold\\\n";

class LogAndLockE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.MakeDir("outbound");
    tree_.MakeDir("tichold");
  }
  NodeTree tree_;
};

// Holds a lock file the way another run would: open, denying all.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) {
    // Creates the file if it is missing and shares it with nobody, so a run that tries to open it
    // is kept out until Release or the destructor closes it.
    OpenOptions options;
    options.access = Access::kWrite;
    options.disposition = Disposition::kOpenAlways;
    options.share = Share::kDenyAll;
    IoError e = IoError::kOk;
    file_ = CurrentHost().Open(path, options, &e);
    EXPECT_NE(file_, nullptr) << IoErrorText(e);
  }
  void Release() { file_.reset(); }

 private:
  std::unique_ptr<File> file_;
};

TEST_F(LogAndLockE2eTest, ALogThatIsAConfigurationFileGetsNotAByte) {
  // areas.cfg holds a line that is reported while it is read: written to
  // the file being read, the report would be read back without end.
  const std::string areas = "FileArea TEST areas/test\nBogus line\n";
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::string> args;
    // 5 where -l names the file, 6 where a StatusLog line does.
    int exit_code;
  };
  // The Bogus lines give each run something to report, so a log wrongly opened on the
  // configuration would show up as changed bytes. The names differ in letter case, in path and in
  // the order of the options, since a plain comparison of strings would miss such matches.
  std::vector<Case> cases = {
      {"-l names the TicAreaCfg file",
       std::string(kMinimalConfig) + "TicAreaCfg areas.cfg\n",
       {"-lareas.cfg"},
       5},
      {"StatusLog before the TicAreaCfg line",
       std::string(kMinimalConfig) +
           "StatusLog areas.cfg\nTicAreaCfg areas.cfg\n",
       {},
       6},
      {"StatusLog after the TicAreaCfg line",
       std::string(kMinimalConfig) +
           "TicAreaCfg AREAS.CFG\nStatusLog areas.cfg\n",
       {},
       6},
      {"-l before the -c naming the same file",
       std::string(kMinimalConfig) + "Bogus main line\n",
       {"-lzam.cfg", "-czam.cfg"},
       5},
      {"another spelling of the main file",
       std::string(kMinimalConfig) + "Bogus main line\n",
       {"-l./sub/../zam.cfg"},
       5},
      {"the main file in other letters",
       std::string(kMinimalConfig) + "Bogus main line\n",
       {"-lZam.Cfg"},
       5},
  };
  // The path ./sub/../zam.cfg resolves on POSIX only if sub exists.
  tree_.MakeDir("sub");
#ifndef _WIN32
  // Wine cannot make a symbolic link.
  cases.push_back({"a link to the main file",
                   std::string(kMinimalConfig) + "Bogus main line\n",
                   {"-llink.log"},
                   5});
  cases.push_back({"a link to the TicAreaCfg file",
                   std::string(kMinimalConfig) + "TicAreaCfg areas.cfg\n",
                   {"-llink2.log"},
                   5});
  // The targets are relative to the links' own directory. They need not exist yet: the loop below
  // writes them before each run.
  ASSERT_EQ(symlink("zam.cfg", tree_.Path("link.log").c_str()), 0);
  ASSERT_EQ(symlink("areas.cfg", tree_.Path("link2.log").c_str()), 0);
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree_.Write("zam.cfg", c.config);
    tree_.Write("areas.cfg", areas);
    ZamRun run = tree_.Run(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
    EXPECT_THAT(run.out, HasSubstr("is the configuration file"));
    EXPECT_EQ(tree_.Read("zam.cfg"), c.config);
    EXPECT_EQ(tree_.Read("areas.cfg"), areas);
  }
}

TEST_F(LogAndLockE2eTest, TwoRunsWithOneLogBothRunAndLogWhole) {
  tree_.Write("zam.cfg", kMinimalConfig);
  // Both start while a third run holds the instance lock, so both are
  // alive together: the first to open the log keeps it while it runs.
  HeldLock other(tree_.Path("zam.BSY"));
  ZamProcess first = tree_.Start({"-lzam.log"});
  ZamProcess second = tree_.Start({"-lzam.log"});
  other.Release();
  ZamRun a = first.Wait();
  ZamRun b = second.Wait();
  // With no TIC to toss, a run that went well gives 1.
  EXPECT_EQ(a.exit_code, 1) << a.out;
  EXPECT_EQ(b.exit_code, 1) << b.out;
  std::vector<std::string> marks;
  for (const LogLine& line : tree_.LogLines("zam.log")) {
    if (line.text.rfind("Begin", 0) == 0 || line.text.rfind("End", 0) == 0) {
      marks.push_back(line.text.substr(0, line.text.find(',')));
    }
  }
  // Only the word before the first comma is kept of each mark. Two runs mixed in one log would
  // give Begin, Begin, End, End.
  EXPECT_EQ(marks, (std::vector<std::string>{"Begin", "End", "Begin", "End"}))
      << "one run after the other, each whole";
}

TEST_F(LogAndLockE2eTest, EverySpellingOfTheConfigurationTakesOneLock) {
  tree_.Write("zam.cfg", std::string(kMinimalConfig) +
                             "NetFile inbound\n"
                             "FileLink 2:5020/2 Two *\n"
                             "FileLink 2:5020/3 Three *\n"
                             "FileArea TEST areas/test * 2 3\n");
  tree_.MakeDir("areas/test");
  constexpr int kFiles = 30;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "F" + std::to_string(i) + ".ZIP";
    // Each file has its own bytes and so its own CRC in its TIC.
    const std::string data = "file " + std::to_string(i) + "\r\n";
    tree_.Write("inbound/" + name, data);
    tree_.WriteCrLf("inbound/T" + std::to_string(i) + ".TIC",
                    "Area TEST\nFrom 2:5020/2\nFile " + name +
                        "\nDesc one\nCRC " + CrcOf(data) + "\nPw Two\n");
  }
  // All four name the same file, through the default, other letters, a relative path and a full
  // path. A lock named after the spelling could give two runs different locks, and both would toss
  // the same TICs.
  const std::vector<std::vector<std::string>> spellings = {
      {}, {"-cZAM.CFG"}, {"-c./zam.cfg"}, {"-c" + tree_.Path("Zam.Cfg")}};
  // Declared outside the block below, so the processes outlive the lock. The closing brace
  // releases it once all four have started.
  std::vector<ZamProcess> runs;
  {
    // All start before any may run.
    HeldLock other(tree_.Path("zam.BSY"));
    for (const auto& args : spellings) runs.push_back(tree_.Start(args));
  }
  int tossed = 0;
  for (ZamProcess& p : runs) {
    ZamRun run = p.Wait();
    EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 1) << run.out;
    // The run that gets the lock first takes all 30 TICs and gives 0; the others then find an
    // empty inbound and give 1.
    if (run.exit_code == 0) ++tossed;
  }
  EXPECT_EQ(tossed, 1) << "one run found the TICs, the others none";
  EXPECT_THAT(tree_.List("inbound"), IsEmpty());
  const std::string list = tree_.Read("areas/test/Files.Bbs");
  int entries = 0;
  // Counts line ends, one for each file. A file tossed twice would raise the count above 30. The
  // step of 2 moves past the CR LF just found, without which the search would not advance.
  for (size_t pos = 0; (pos = list.find("\r\n", pos)) != std::string::npos;
       pos += 2) {
    ++entries;
  }
  EXPECT_EQ(entries, kFiles) << list;
  EXPECT_EQ(tree_.List("tichold").size(), static_cast<size_t>(kFiles))
      << "one TIC for the one link that did not send them";
  // The runs have to remove their lock files, under whatever spelling they were started.
  for (const std::string& name : tree_.List(".")) {
    EXPECT_EQ(name.find(".BSY"), std::string::npos) << name;
  }
}

#ifndef _WIN32
// FIFOs and /dev/zero are POSIX's.
TEST_F(LogAndLockE2eTest, AConfigurationThatIsNoRegularFileIsRefusedAtOnce) {
  // Opening a FIFO to read blocks until somebody writes, and /dev/zero never ends, so the kind of
  // file has to be checked before it is read.
  ASSERT_EQ(mkfifo(tree_.Path("fifo.cfg").c_str(), 0644), 0);
  tree_.MakeDir("dir.cfg");
  // The lock's name is the configuration's with its extension replaced by .BSY, or with .BSY added
  // where there is none, as for /dev/zero.
  struct Case {
    std::string config;
    std::string lock;  // must not be made
  } cases[] = {
      {"/dev/zero", "/dev/zero.BSY"},
      {"fifo.cfg", tree_.Path("fifo.BSY")},
      {"dir.cfg", tree_.Path("dir.BSY")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    ZamRun run = tree_.Run({"-c" + c.config});
    EXPECT_EQ(run.exit_code, 4) << run.out;
    EXPECT_THAT(run.out, HasSubstr(c.config + " is not a regular file !"));
    struct stat st;
    // A stat that fails shows that the refusal came before any lock file was made.
    EXPECT_NE(stat(c.lock.c_str(), &st), 0);
  }
}
#endif

}  // namespace
}  // namespace zam::testing
