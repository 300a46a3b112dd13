#include "platform/posix_host.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/drive_q_test.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/share_matrix.h"

namespace zam {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

OpenOptions Opts(Access access, Share share,
                 Disposition disposition = Disposition::kOpenExisting) {
  OpenOptions o;
  o.access = access;
  o.share = share;
  o.disposition = disposition;
  return o;
}

class PosixHostTest : public DriveQTest {
 protected:
  std::unique_ptr<File> Open(std::string_view path, const OpenOptions& o,
                             IoError* e = nullptr) {
    return host_.Open(path, o, e);
  }
  std::string ReadAll(std::string_view path) {
    IoError e;
    auto f = Open(path, Opts(Access::kRead, Share::kDenyNone), &e);
    if (!f) return std::string("<") + IoErrorText(e) + ">";
    std::string out;
    char buf[256];
    size_t got;
    while (f->Read(buf, sizeof(buf), &got) == IoError::kOk && got != 0) {
      out.append(buf, got);
    }
    return out;
  }

  PosixHost host_;
};

TEST(MapProgramPathTest, Table) {
  ScopedEnv c("ZAM_DRIVE_C", "/srv/fido/");
  ScopedEnv r("ZAM_DRIVE_R", "/");
  ScopedEnv d("ZAM_DRIVE_D", nullptr);
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"C:\\FIDO\\IN\\X.TIC", "/srv/fido/FIDO/IN/X.TIC"},
      {"c:\\in\\", "/srv/fido/in/"},
      {"C:", "/srv/fido"},
      {"C:IN\\A", "/srv/fido/IN/A"},
      {"R:\\tmp", "/tmp"},
      {"D:\\X", std::nullopt},
      {"in\\a.tic", "in/a.tic"},
      {"/srv/x/a.tic", "/srv/x/a.tic"},
      {"C:\\LOG\\NUL", "/dev/null"},
      {"nul", "/dev/null"},
      {"NUL.TXT", "NUL.TXT"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(MapProgramPath(k.in), k.out) << k.in;
  }
}

TEST_F(PosixHostTest, DriveWithoutMappingNamesNothing) {
  ScopedEnv none("ZAM_DRIVE_P", nullptr);
  IoError e;
  EXPECT_EQ(
      Open("P:\\X",
           Opts(Access::kWrite, Share::kDenyNone, Disposition::kCreateAlways),
           &e),
      nullptr);
  EXPECT_EQ(e, IoError::kNotFound);
  FileInfo info;
  EXPECT_EQ(host_.Stat("P:\\", &info), IoError::kNotFound);
  EXPECT_EQ(host_.HostPath("P:\\X"), "");
}

TEST_F(PosixHostTest, NamesAreFoundWithoutRegardToCase) {
  Put("Fido/Area/files.bbs", "one\r\n");
  EXPECT_EQ(ReadAll("Q:\\FIDO\\AREA\\FILES.BBS"), "one\r\n");
  EXPECT_EQ(ReadAll("Q:/fido/area/Files.Bbs"), "one\r\n");
  EXPECT_EQ(host_.HostPath("Q:\\FIDO\\AREA\\FILES.BBS"),
            root_ + "/Fido/Area/files.bbs");
  FileInfo info;
  EXPECT_EQ(host_.Stat("Q:\\fido\\AREA\\", &info), IoError::kOk);
  EXPECT_TRUE(info.is_directory);
  // A file does not answer for a path ending in a separator.
  EXPECT_EQ(host_.Stat("Q:\\fido\\AREA\\FILES.BBS\\", &info),
            IoError::kNotFound);
  EXPECT_EQ(host_.Stat("Q:\\fido\\AREA\\NONE.BBS", &info), IoError::kNotFound);
}

TEST_F(PosixHostTest, FirstVariantInByteOrderWins) {
  Put("in/a.tic", "lower");
  Put("in/A.TIC", "upper");
  Put("in/A.tic", "mixed");
  EXPECT_EQ(ReadAll("Q:\\IN\\a.Tic"), "upper");
  EXPECT_EQ(ReadAll("Q:\\IN\\a.tic"), "lower");  // an exact hit first
}

TEST_F(PosixHostTest, CreationUsesAnExistingVariantElseTheWrittenName) {
  Put("out/00c801f8.flo", "^a\n");
  OpenOptions append =
      Opts(Access::kWrite, Share::kDenyWrite, Disposition::kOpenAlways);
  append.append = true;
  {
    auto f = Open("Q:\\OUT\\00C801F8.FLO", append);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Write("^b\n", 3), IoError::kOk);
  }
  {
    auto f = Open("Q:\\Out\\New.Flo", append);
    ASSERT_NE(f, nullptr);
  }
  EXPECT_THAT(Names("out"), ElementsAre("00c801f8.flo", "New.Flo"));
  EXPECT_EQ(Get("out/00c801f8.flo"), "^a\n^b\n");
  ASSERT_EQ(host_.MakeDirectory("Q:\\OUT\\SUB"), IoError::kOk);
  EXPECT_EQ(host_.MakeDirectory("Q:\\out\\sub"), IoError::kExists);
  EXPECT_EQ(host_.MakeDirectory("Q:\\NONE\\SUB"), IoError::kNotFound);
}

TEST_F(PosixHostTest, CreateNewFailsOnAnyCaseVariant) {
  Put("out/00c801f8.bsy");
  IoError e;
  OpenOptions create =
      Opts(Access::kWrite, Share::kDenyAll, Disposition::kCreateNew);
  EXPECT_EQ(Open("Q:\\OUT\\00C801F8.BSY", create, &e), nullptr);
  EXPECT_EQ(e, IoError::kExists);
  EXPECT_EQ(Open("Q:\\out\\00c801f8.bsy", create, &e), nullptr);
  EXPECT_EQ(e, IoError::kExists);
  EXPECT_NE(Open("Q:\\OUT\\00C801F8.CSY", create, &e), nullptr);
  EXPECT_EQ(Open("Q:\\NOWHERE\\X.BSY", create, &e), nullptr);
  EXPECT_EQ(e, IoError::kNotFound);
}

// Other programs change a directory after it was scanned: the lookups
// must see it, while misses in an unchanged directory cost no new scan.
TEST_F(PosixHostTest, KeptNamesFollowChangesByOtherPrograms) {
  for (int i = 0; i < 50; ++i) Put("hold/tk" + std::to_string(i) + ".tic");
  FileInfo info;
  EXPECT_EQ(host_.Stat("Q:\\HOLD\\TK1.TIC", &info), IoError::kOk);
  uint64_t scans = host_.directory_scans();
  for (int i = 100; i < 200; ++i) {
    EXPECT_EQ(host_.Stat("Q:\\HOLD\\TK" + std::to_string(i) + ".TIC", &info),
              IoError::kNotFound);
  }
  EXPECT_EQ(host_.directory_scans(), scans);

  Put("hold/tk150.tic", "late");
  EXPECT_EQ(ReadAll("Q:\\HOLD\\TK150.TIC"), "late");
  fs::remove(fs::path(root_) / "hold/tk1.tic");
  EXPECT_EQ(host_.Stat("Q:\\HOLD\\TK1.TIC", &info), IoError::kNotFound);
  fs::rename(fs::path(root_) / "hold/tk2.tic", fs::path(root_) / "hold/x.tic");
  EXPECT_EQ(host_.Stat("Q:\\HOLD\\TK2.TIC", &info), IoError::kNotFound);
  EXPECT_EQ(host_.Stat("Q:\\HOLD\\X.TIC", &info), IoError::kOk);
}

// In a large directory changed by another program, short names are found
// by trying their case variants; long ones, and many probes, rescan.
TEST_F(PosixHostTest, ChangedLargeDirectoryIsProbedBeforeRescanning) {
  for (int i = 0; i < 300; ++i) Put("hold/tk" + std::to_string(i) + ".tic");
  FileInfo info;
  ASSERT_EQ(host_.Stat("Q:\\HOLD\\TK1.TIC", &info), IoError::kOk);
  uint64_t scans = host_.directory_scans();
  Put("hold/tK999.tIc", "new");
  Put("hold/Tk999.TIC", "also");
  EXPECT_EQ(ReadAll("Q:\\HOLD\\tk999.tic"), "also");  // first in byte order
  EXPECT_EQ(host_.Stat("Q:\\HOLD\\TK998.TIC", &info), IoError::kNotFound);
  EXPECT_EQ(host_.directory_scans(), scans);
  // 2^13 variants are more than the directory holds: rescan at once.
  Put("hold/AnnounceLater.txt");
  EXPECT_EQ(host_.Stat("Q:\\HOLD\\ANNOUNCELATER.TXT", &info), IoError::kOk);
  EXPECT_EQ(host_.directory_scans(), scans + 1);
  // Once the variants tried add up to the size of the directory, too.
  Put("hold/x.tic");
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(host_.Stat("Q:\\HOLD\\TY" + std::to_string(i) + ".TIC", &info),
              IoError::kNotFound);
  }
  EXPECT_EQ(host_.directory_scans(), scans + 2);
}

// The host's own changes keep the names up to date without rescans, and
// stay right when a variant is removed and others remain.
TEST_F(PosixHostTest, OwnChangesUpdateKeptNames) {
  Put("hold/a.tic");
  Put("hold/A.TIC");
  FileInfo info;
  ASSERT_EQ(host_.Stat("Q:\\HOLD\\a.TIC", &info), IoError::kOk);
  uint64_t scans = host_.directory_scans();
  OpenOptions create =
      Opts(Access::kWrite, Share::kDenyAll, Disposition::kCreateNew);
  for (int i = 0; i < 20; ++i) {
    std::string name = "Q:\\HOLD\\TK" + std::to_string(i) + ".TIC";
    ASSERT_NE(Open(name, create), nullptr);
    EXPECT_EQ(Open("Q:\\hold\\tk" + std::to_string(i) + ".tic", create),
              nullptr);
  }
  EXPECT_EQ(host_.directory_scans(), scans);
  ASSERT_EQ(host_.Rename("Q:\\HOLD\\TK0.TIC", "Q:\\HOLD\\Moved.tic", false),
            IoError::kOk);
  EXPECT_EQ(host_.Stat("Q:\\HOLD\\MOVED.TIC", &info), IoError::kOk);
  EXPECT_EQ(host_.Stat("Q:\\HOLD\\tk0.tic", &info), IoError::kNotFound);
  ASSERT_EQ(host_.Remove("Q:\\HOLD\\A.TIC"), IoError::kOk);
  EXPECT_EQ(host_.Stat("Q:\\HOLD\\A.tic", &info), IoError::kOk);
  ASSERT_EQ(host_.Remove("Q:\\HOLD\\A.tic"), IoError::kOk);
  EXPECT_EQ(host_.Stat("Q:\\HOLD\\A.tic", &info), IoError::kNotFound);
}

// "TK000001.TIC"; with a prefix in lower case, "tk000001.tic".
std::string TicName(const char* prefix, int i) {
  char name[32];
  bool lower = *prefix >= 'a' && *prefix <= 'z';
  std::snprintf(name, sizeof name, "%s%06d.%s", prefix, i,
                lower ? "tic" : "TIC");
  return name;
}

// A run writes thousands of TICs into TicHold: what the host keeps of the
// directory must not grow with them, and every lookup must stay right.
TEST_F(PosixHostTest, NamesTheHostCreatesAreNotKeptOneByOne) {
  Put("hold/tk000000.tic", "foreign");
  Put("hold/Files.Bbs", "list");
  FileInfo info;
  ASSERT_EQ(host_.Stat("Q:\\HOLD\\TK999999.TIC", &info), IoError::kNotFound);
  uint64_t scans = host_.directory_scans();
  OpenOptions create =
      Opts(Access::kWrite, Share::kDenyAll, Disposition::kCreateNew);
  for (int i = 1; i <= 3000; ++i) {
    auto f = Open("Q:\\HOLD\\" + TicName("TK", i), create);
    ASSERT_NE(f, nullptr) << i;
    ASSERT_EQ(f->Write("t", 1), IoError::kOk);
  }
  EXPECT_LT(host_.kept_names(), 100u);
  EXPECT_EQ(host_.directory_scans(), scans);

  IoError e;
  EXPECT_EQ(ReadAll("Q:\\hold\\" + TicName("tk", 1234)), "t");
  EXPECT_EQ(Open("Q:\\HOLD\\" + TicName("tk", 2000), create, &e), nullptr);
  EXPECT_EQ(e, IoError::kExists);
  EXPECT_EQ(Open("Q:\\HOLD\\" + TicName("TK", 0), create, &e), nullptr);
  EXPECT_EQ(e, IoError::kExists);
  EXPECT_EQ(ReadAll("Q:\\HOLD\\" + TicName("TK", 0)), "foreign");
  EXPECT_EQ(ReadAll("Q:\\HOLD\\FILES.BBS"), "list");
  EXPECT_EQ(host_.Stat("Q:\\HOLD\\" + TicName("Tk", 3001), &info),
            IoError::kNotFound);
  EXPECT_EQ(host_.HostPath("Q:\\hold\\" + TicName("tk", 42)),
            root_ + "/hold/" + TicName("TK", 42));
  // Removed and renamed by the host: no longer found, still no rescan.
  ASSERT_EQ(host_.Remove("Q:\\hold\\" + TicName("tk", 7)), IoError::kOk);
  EXPECT_EQ(host_.Stat("Q:\\HOLD\\" + TicName("TK", 7), &info),
            IoError::kNotFound);
  ASSERT_EQ(
      host_.Rename("Q:\\HOLD\\" + TicName("TK", 8), "Q:\\HOLD\\TK8.BAD", false),
      IoError::kOk);
  EXPECT_EQ(ReadAll("Q:\\hold\\tk8.bad"), "t");
  EXPECT_EQ(host_.Stat("Q:\\hold\\" + TicName("tk", 8), &info),
            IoError::kNotFound);
  EXPECT_EQ(host_.directory_scans(), scans);
}

// Another program changes a directory of which only its letter cases are
// kept: a file it adds is found in any case, one it removes is gone.
TEST_F(PosixHostTest, ChangesByOthersToACompactedDirectoryAreSeen) {
  for (int i = 0; i < 200; ++i) Put("out/" + TicName("tk", i));
  FileInfo info;
  ASSERT_EQ(host_.Stat("Q:\\OUT\\X.TIC", &info), IoError::kNotFound);
  EXPECT_LT(host_.kept_names(), 100u);
  IoError e;
  OpenOptions create =
      Opts(Access::kWrite, Share::kDenyNone, Disposition::kCreateNew);
  // Names in the shape the directory has, and in others.
  Put("out/" + TicName("tk", 500), "lower");
  Put("out/" + TicName("TK", 501), "upper");
  Put("out/Tk000502.Tic", "mixed");
  EXPECT_EQ(ReadAll("Q:\\OUT\\" + TicName("TK", 500)), "lower");
  EXPECT_EQ(ReadAll("Q:\\out\\" + TicName("tk", 501)), "upper");
  EXPECT_EQ(ReadAll("Q:\\OUT\\" + TicName("TK", 502)), "mixed");
  EXPECT_EQ(Open("Q:\\OUT\\" + TicName("TK", 501), create, &e), nullptr);
  EXPECT_EQ(e, IoError::kExists);
  EXPECT_EQ(Open("Q:\\out\\" + TicName("tK", 502), create, &e), nullptr);
  EXPECT_EQ(e, IoError::kExists);
  fs::remove(fs::path(root_) / "out" / TicName("tk", 10));
  EXPECT_EQ(host_.Stat("Q:\\OUT\\" + TicName("TK", 10), &info),
            IoError::kNotFound);
  EXPECT_NE(Open("Q:\\OUT\\" + TicName("TK", 10), create, &e), nullptr);
  EXPECT_EQ(host_.HostPath("Q:\\OUT\\" + TicName("TK", 11)),
            root_ + "/out/" + TicName("tk", 11));
}

// Variants kept one by one and variants of a kept shape: the first in byte
// order answers, and the next one when the host removes it.
TEST_F(PosixHostTest, VariantsOfKeptShapesComeInByteOrder) {
  for (int i = 0; i < 100; ++i) Put("in/" + TicName("A", i), "upper");
  Put("in/" + TicName("a", 7), "lower");
  Put("in/A000008.Tic", "mixed");
  FileInfo info;
  ASSERT_EQ(host_.Stat("Q:\\IN\\NONE", &info), IoError::kNotFound);
  EXPECT_LT(host_.kept_names(), 10u);
  EXPECT_EQ(ReadAll("Q:\\IN\\a000007.TIC"), "upper");
  EXPECT_EQ(ReadAll("Q:\\IN\\a000008.tic"), "upper");
  ASSERT_EQ(host_.Remove("Q:\\IN\\" + TicName("A", 7)), IoError::kOk);
  EXPECT_EQ(ReadAll("Q:\\IN\\A000007.tIC"), "lower");
  ASSERT_EQ(host_.Remove("Q:\\IN\\" + TicName("a", 7)), IoError::kOk);
  EXPECT_EQ(host_.Stat("Q:\\IN\\A000007.TiC", &info), IoError::kNotFound);
  ASSERT_EQ(host_.Remove("Q:\\IN\\" + TicName("A", 8)), IoError::kOk);
  EXPECT_EQ(ReadAll("Q:\\IN\\a000008.tic"), "mixed");
  // The name as written comes before any variant.
  EXPECT_EQ(ReadAll("Q:\\IN\\A000008.Tic"), "mixed");
}

// The host's changes and other programs' changes, mixed at random, in a
// directory large enough that its common letter cases are kept instead of
// its names: every lookup agrees with a plain scan of the directory.
TEST_F(PosixHostTest, LookupsAgreeWithAScanWhateverChanges) {
  std::mt19937 random(4242);
  // Short names from few letters, so that case variants meet often; most
  // all in upper or all in lower case, as TicHold and the outbound hold
  // them, so that both cases are kept as shapes.
  auto random_name = [&]() {
    static const char kChars[] = "abk01";
    std::string name;
    int n = 3 + static_cast<int>(random() % 2);
    for (int i = 0; i < n; ++i) name += kChars[random() % 5];
    name += ".t";
    int style = static_cast<int>(random() % 5);
    for (char& c : name) {
      bool up = style < 2 || (style == 4 && random() % 2 == 0);
      if (up && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
  };
  fs::path dir = fs::path(root_) / "hold";
  fs::create_directories(dir);
  for (int i = 0; i < 300; ++i) std::ofstream(dir / random_name()) << "x";
  // What a scan says `name` opens: the name as written, else its first
  // variant in byte order, else nothing.
  auto expected = [&](const std::string& name) -> std::string {
    std::vector<std::string> names = Names("hold");
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      return name;
    }
    for (const std::string& n : names) {
      if (FoldCase(n) == FoldCase(name)) return n;
    }
    return "";
  };
  OpenOptions create =
      Opts(Access::kWrite, Share::kDenyNone, Disposition::kCreateNew);
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    // Half of the names are respellings of names that are there.
    std::string name = random_name();
    if (random() % 2 == 0) {
      std::vector<std::string> names = Names("hold");
      if (!names.empty()) name = names[random() % names.size()];
      for (char& c : name) {
        if (random() % 4 == 0) c = FoldCase(std::string(1, c))[0];
        if (random() % 4 == 0 && c >= 'a' && c <= 'z') c = c - 'a' + 'A';
      }
    }
    // The directory mostly as it is stored, sometimes in another case.
    std::string path = (random() % 8 == 0 ? "Q:\\HOLD\\" : "Q:\\hold\\") + name;
    std::string want = expected(name);
    switch (random() % 24) {
      case 0:
      case 1:
      case 2: {  // the host creates it
        IoError e;
        bool made = Open(path, create, &e) != nullptr;
        ASSERT_EQ(made, want.empty()) << name << " " << IoErrorText(e);
        break;
      }
      case 3:
      case 4:  // the host removes it
        ASSERT_EQ(host_.Remove(path),
                  want.empty() ? IoError::kNotFound : IoError::kOk)
            << name;
        break;
      case 5:
      case 6: {  // the host renames something to it
        std::vector<std::string> names = Names("hold");
        const std::string& from = names[random() % names.size()];
        IoError e = host_.Rename("Q:\\HOLD\\" + from, path, false);
        if (!want.empty() && want != from) {
          ASSERT_EQ(e, IoError::kExists) << from << " -> " << name;
        } else {
          ASSERT_EQ(e, IoError::kOk) << from << " -> " << name;
        }
        break;
      }
      case 7:  // another program creates or removes it
        if (want.empty()) {
          std::ofstream(dir / name) << "x";
        } else {
          fs::remove(dir / want);
        }
        break;
      default: {  // a lookup
        FileInfo info;
        ASSERT_EQ(host_.Stat(path, &info),
                  want.empty() ? IoError::kNotFound : IoError::kOk)
            << name;
        ASSERT_EQ(host_.HostPath(path),
                  root_ + "/hold/" + (want.empty() ? name : want));
        break;
      }
    }
  }
}

class PosixHostShareTest : public PosixHostTest,
                           public ::testing::WithParamInterface<ShareCase> {};

TEST_P(PosixHostShareTest, SecondOpenMeetsTheFirst) {
  const ShareCase& c = GetParam();
  Put("a.dat", "data");
  IoError e;
  auto first = Open("Q:\\A.DAT", Opts(c.held_access, c.held_share), &e);
  ASSERT_NE(first, nullptr) << IoErrorText(e);
  auto second = Open("Q:\\a.dat", Opts(c.new_access, c.new_share), &e);
  if (c.conflict) {
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(e, IoError::kSharingViolation);
  } else {
    EXPECT_NE(second, nullptr) << IoErrorText(e);
  }
  // A refused or deny-none open holds nothing afterwards.
  second.reset();
  ASSERT_EQ(first->Close(), IoError::kOk);
  first.reset();
  EXPECT_NE(Open("Q:\\A.DAT", Opts(Access::kReadWrite, Share::kDenyAll)),
            nullptr);
}

INSTANTIATE_TEST_SUITE_P(Matrix, PosixHostShareTest,
                         ::testing::ValuesIn(ShareMatrix()),
                         [](const ::testing::TestParamInfo<ShareCase>& info) {
                           return ShareCaseName(info.param);
                         });

TEST_F(PosixHostTest, SharingHoldsAgainstAnotherProcess) {
  Put("zam.bsy");
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    PosixHost child;
    IoError ce;
    auto lock =
        child.Open("Q:\\ZAM.BSY", Opts(Access::kWrite, Share::kDenyAll), &ce);
    char c = lock ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  IoError e;
  EXPECT_EQ(Open("Q:\\zam.bsy", Opts(Access::kRead, Share::kDenyNone), &e),
            nullptr);
  EXPECT_EQ(e, IoError::kSharingViolation);
  (void)!::write(done[1], "x", 1);
  int status;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The lock died with its process.
  EXPECT_NE(Open("Q:\\zam.bsy", Opts(Access::kWrite, Share::kDenyAll), &e),
            nullptr);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

// Two processes take turns with a lock file the way the instance lock
// does: open deny-all, work, remove the name, close. A waiter whose open
// met the file just before its holder removed it must not believe it
// holds the lock.
TEST_F(PosixHostTest, RemovedLockFileIsNotHeldTwice) {
  constexpr int kRounds = 1500;
  // The number of rounds in which the other process held the lock too, or
  // 200 and up for a call that failed (which also means it was held twice).
  auto take_turns = []() {
    PosixHost host;
    OpenOptions lock =
        Opts(Access::kWrite, Share::kDenyAll, Disposition::kOpenAlways);
    OpenOptions marker =
        Opts(Access::kWrite, Share::kDenyNone, Disposition::kCreateNew);
    int overlaps = 0;
    for (int i = 0; i < kRounds; ++i) {
      IoError e;
      std::unique_ptr<File> held;
      while (!(held = host.Open("Q:\\ZAM.BSY", lock, &e))) {
        if (e != IoError::kSharingViolation) return 200 + static_cast<int>(e);
      }
      if (!host.Open("Q:\\HELD", marker, &e)) {
        ++overlaps;
      } else if (IoError r = host.Remove("Q:\\HELD"); r != IoError::kOk) {
        return 210 + static_cast<int>(r);
      }
      if (IoError r = host.Remove("Q:\\ZAM.BSY"); r != IoError::kOk) {
        return 220 + static_cast<int>(r);
      }
    }
    return overlaps;
  };
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) ::_exit(take_turns() & 0xff);
  int mine = take_turns();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(mine, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PosixHostTest, RefusedTruncatingOpenLeavesTheContent) {
  Put("areas.bbs", "keep me");
  auto holder = Open("Q:\\AREAS.BBS", Opts(Access::kRead, Share::kDenyWrite));
  ASSERT_NE(holder, nullptr);
  IoError e;
  OpenOptions rewrite =
      Opts(Access::kWrite, Share::kDenyAll, Disposition::kCreateAlways);
  EXPECT_EQ(Open("Q:\\AREAS.BBS", rewrite, &e), nullptr);
  EXPECT_EQ(e, IoError::kSharingViolation);
  EXPECT_EQ(Get("areas.bbs"), "keep me");
  holder.reset();
  auto f = Open("Q:\\AREAS.BBS", rewrite, &e);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Get("areas.bbs"), "");
}

TEST_F(PosixHostTest, RegionLocksConflictBetweenHandles) {
  Put("echo.sqd", std::string(256, '\0'));
  OpenOptions rw = Opts(Access::kReadWrite, Share::kDenyNone);
  auto a = Open("Q:\\ECHO.SQD", rw);
  auto b = Open("Q:\\ECHO.SQD", rw);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->LockRegion(0, 1), IoError::kOk);
  EXPECT_EQ(b->LockRegion(0, 1), IoError::kSharingViolation);
  EXPECT_EQ(b->LockRegion(1, 10), IoError::kOk);
  EXPECT_EQ(a->UnlockRegion(0, 1), IoError::kOk);
  EXPECT_EQ(b->LockRegion(0, 1), IoError::kOk);
  b.reset();
  EXPECT_EQ(a->LockRegion(0, 5), IoError::kOk);
  // An exclusive region lock needs a handle open for writing.
  auto ro = Open("Q:\\ECHO.SQD", Opts(Access::kRead, Share::kDenyNone));
  EXPECT_EQ(ro->LockRegion(0, 1), IoError::kAccessDenied);
}

TEST_F(PosixHostTest, RenameReplacesOrRefuses) {
  Put("a/x.$$$", "new");
  Put("a/files.bbs", "old");
  Put("a/other", "other");
  EXPECT_EQ(host_.Rename("Q:\\A\\X.$$$", "Q:\\A\\FILES.BBS", false),
            IoError::kExists);
  EXPECT_EQ(Get("a/files.bbs"), "old");
  // The variant that exists is the one replaced.
  ASSERT_EQ(host_.Rename("Q:\\A\\X.$$$", "Q:\\A\\FILES.BBS", true),
            IoError::kOk);
  EXPECT_THAT(Names("a"), ElementsAre("files.bbs", "other"));
  EXPECT_EQ(Get("a/files.bbs"), "new");
  // A change of letter case only renames the file to the letters written.
  ASSERT_EQ(host_.Rename("Q:\\A\\other", "Q:\\A\\OTHER.BAD", false),
            IoError::kOk);
  ASSERT_EQ(host_.Rename("Q:\\A\\OTHER.BAD", "Q:\\a\\Other.Bad", false),
            IoError::kOk);
  EXPECT_THAT(Names("a"), ElementsAre("Other.Bad", "files.bbs"));
  EXPECT_EQ(host_.Rename("Q:\\A\\NONE", "Q:\\A\\X", true), IoError::kNotFound);
  EXPECT_EQ(host_.Rename("Q:\\A\\Other.Bad", "Q:\\NODIR\\X", true),
            IoError::kNotFound);
}

TEST_F(PosixHostTest, ListDirectoryInByteOrder) {
  Put("in/b.tic", "bb");
  Put("in/A.TIC", "a");
  Put("in/_x");
  Put("in/sub/c.tic");
  std::vector<DirEntry> list;
  ASSERT_EQ(host_.ListDirectory("Q:\\IN\\", &list), IoError::kOk);
  std::vector<std::string> names;
  for (const DirEntry& d : list) names.push_back(d.name);
  EXPECT_THAT(names, ElementsAre("A.TIC", "_x", "b.tic", "sub"));
  EXPECT_EQ(list[2].info.size, 2u);
  EXPECT_EQ(list[2].info.attributes, kAttrArchive);
  EXPECT_EQ(list[3].info.attributes, kAttrDirectory);
  EXPECT_EQ(host_.ListDirectory("Q:\\NONE", &list), IoError::kNotFound);
}

// A listing of some names still learns the whole directory for the case
// lookups that follow.
TEST_F(PosixHostTest, ListMatchingGivesTheAcceptedNamesOnly) {
  Put("in/b.tic", "bb");
  Put("in/A.TIC", "a");
  Put("in/F1.DAT", "data");
  Put("in/c.txt");
  std::vector<DirEntry> list;
  ASSERT_EQ(host_.ListMatching(
                "Q:\\IN",
                [](std::string_view name) {
                  return FoldCase(name).ends_with(".tic");
                },
                &list),
            IoError::kOk);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "A.TIC");
  EXPECT_EQ(list[1].name, "b.tic");
  EXPECT_EQ(list[1].info.size, 2u);
  uint64_t scans = host_.directory_scans();
  EXPECT_EQ(ReadAll("Q:\\IN\\f1.dat"), "data");
  FileInfo info;
  EXPECT_EQ(host_.Stat("Q:\\IN\\D.TXT", &info), IoError::kNotFound);
  EXPECT_EQ(host_.directory_scans(), scans);
  EXPECT_EQ(host_.ListMatching(
                "Q:\\NONE", [](std::string_view) { return true; }, &list),
            IoError::kNotFound);
}

TEST_F(PosixHostTest, StatAndRemove) {
  Put("f.txt", "abc");
  ASSERT_EQ(host_.SetModTime("Q:\\F.TXT", 1000000000), IoError::kOk);
  FileInfo info;
  ASSERT_EQ(host_.Stat("Q:\\F.TXT", &info), IoError::kOk);
  EXPECT_EQ(info.size, 3u);
  EXPECT_EQ(info.mtime, 1000000000);
  EXPECT_TRUE(info.writable);
  // Read-only by its permission bits, whoever asks (root too).
  Put("ro.txt");
  fs::permissions(fs::path(root_) / "ro.txt", fs::perms::owner_read);
  ASSERT_EQ(host_.Stat("Q:\\RO.TXT", &info), IoError::kOk);
  EXPECT_FALSE(info.writable);
  EXPECT_EQ(info.attributes, kAttrReadOnly | kAttrArchive);
  ASSERT_EQ(host_.Stat("Q:\\LOG\\NUL", &info), IoError::kOk);
  EXPECT_TRUE(info.is_device);
  // The null device is written to by anybody, never deleted or replaced.
  OpenOptions log =
      Opts(Access::kWrite, Share::kDenyAll, Disposition::kCreateAlways);
  auto one = Open("NUL", log);
  auto two = Open("Q:\\NUL", log);
  EXPECT_NE(one, nullptr);
  EXPECT_NE(two, nullptr);
  EXPECT_EQ(host_.Remove("Q:\\NUL"), IoError::kAccessDenied);
  EXPECT_EQ(host_.Rename("Q:\\F.TXT", "Q:\\NUL", true), IoError::kAccessDenied);
  EXPECT_EQ(host_.Rename("NUL", "Q:\\X", true), IoError::kAccessDenied);
  EXPECT_EQ(host_.Stat("/dev/null", &info), IoError::kOk);
  EXPECT_EQ(host_.Remove("Q:\\"), IoError::kAccessDenied);
  EXPECT_EQ(host_.Remove("Q:\\f.TXT"), IoError::kOk);
  EXPECT_EQ(host_.Remove("Q:\\f.TXT"), IoError::kNotFound);
  Put("d/x");
  EXPECT_EQ(host_.RemoveDirectory("Q:\\D"), IoError::kIo);
  ASSERT_EQ(host_.Remove("Q:\\D\\X"), IoError::kOk);
  EXPECT_EQ(host_.RemoveDirectory("Q:\\D"), IoError::kOk);
}

TEST_F(PosixHostTest, RemoveTakesTheNameItselfAndKeepsLookupsRight) {
  // A directory named without a trailing separator is refused and stays.
  fs::create_directories(fs::path(root_) / "sub");
  EXPECT_EQ(host_.Remove("Q:\\SUB"), IoError::kAccessDenied);
  EXPECT_TRUE(fs::is_directory(fs::path(root_) / "sub"));
  // A link goes, not what it points to.
  Put("target.txt", "x");
  fs::create_symlink("target.txt", fs::path(root_) / "ln");
  EXPECT_EQ(host_.Remove("Q:\\ln"), IoError::kOk);
  EXPECT_THAT(Names(), ElementsAre("sub", "target.txt"));
  // A name removed from a directory whose names are kept is not found as a
  // case variant afterwards: a new file gets the letters as written.
  Put("hold/A.TIC", "a");
  std::vector<DirEntry> entries;
  ASSERT_EQ(host_.ListDirectory("Q:\\hold", &entries), IoError::kOk);
  EXPECT_EQ(host_.Remove("Q:\\hold\\A.TIC"), IoError::kOk);
  FileInfo info;
  EXPECT_EQ(host_.Stat("Q:\\hold\\a.tic", &info), IoError::kNotFound);
  auto made = Open("Q:\\hold\\a.tic", Opts(Access::kWrite, Share::kDenyAll,
                                           Disposition::kCreateNew));
  ASSERT_NE(made, nullptr);
  EXPECT_THAT(Names("hold"), ElementsAre("a.tic"));
}

TEST_F(PosixHostTest, SizeIsTheFilesSizeAfterOpenAndAfterWrites) {
  struct Case {
    Disposition disposition;
    Share share;
    uint64_t at_open;
  } cases[] = {
      {Disposition::kOpenAlways, Share::kDenyAll, 3},
      {Disposition::kOpenAlways, Share::kDenyWrite, 3},
      {Disposition::kOpenExisting, Share::kDenyNone, 3},
      {Disposition::kCreateAlways, Share::kDenyAll, 0},
      {Disposition::kCreateNew, Share::kDenyAll, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.disposition) * 10 +
                 static_cast<int>(c.share));
    fs::remove(fs::path(root_) / "f.flo");
    // The first call on a fresh handle may be Info(): the file as opened.
    if (c.disposition != Disposition::kCreateNew) {
      Put("f.flo", "abc");
      OpenOptions o = Opts(Access::kReadWrite, c.share, c.disposition);
      auto f = Open("Q:\\f.flo", o);
      ASSERT_NE(f, nullptr);
      FileInfo info;
      ASSERT_EQ(f->Info(&info), IoError::kOk);
      EXPECT_EQ(info.size, c.at_open);
      EXPECT_FALSE(info.is_directory);
      EXPECT_NE(info.inode, 0u);
    }
    if (c.disposition != Disposition::kCreateNew) Put("f.flo", "abc");
    OpenOptions o = Opts(Access::kReadWrite, c.share, c.disposition);
    o.append = true;
    auto f = Open("Q:\\f.flo", o);
    ASSERT_NE(f, nullptr);
    uint64_t size = 99;
    ASSERT_EQ(f->Size(&size), IoError::kOk);
    EXPECT_EQ(size, c.at_open);
    // Another program appends while the handle is open: seen from then on,
    // by Info() as by Size().
    std::ofstream(fs::path(root_) / "f.flo", std::ios::app) << "zz";
    FileInfo info;
    ASSERT_EQ(f->Info(&info), IoError::kOk);
    EXPECT_EQ(info.size, c.at_open + 2);
    ASSERT_EQ(f->Size(&size), IoError::kOk);
    EXPECT_EQ(size, c.at_open + 2);
    ASSERT_EQ(f->Write("de", 2), IoError::kOk);
    ASSERT_EQ(f->Size(&size), IoError::kOk);
    EXPECT_EQ(size, c.at_open + 4);
  }
}

TEST_F(PosixHostTest, OpensOnlyRegularFilesAndWritableDevices) {
  // A FIFO without a writer would block a reader for ever, /dev/zero feed
  // one without end.
  ASSERT_EQ(::mkfifo((root_ + "/p.tic").c_str(), 0644), 0);
  fs::create_directories(fs::path(root_) / "dir");
  Put("plain.txt", "x");
  struct Case {
    const char* path;
    Access access;
    Disposition disposition;
    bool opens;
  } cases[] = {
      {"Q:\\p.tic", Access::kRead, Disposition::kOpenExisting, false},
      {"Q:\\p.tic", Access::kWrite, Disposition::kOpenAlways, false},
      {"Q:\\p.tic", Access::kReadWrite, Disposition::kOpenExisting, false},
      {"Q:\\dir", Access::kRead, Disposition::kOpenExisting, false},
      {"/dev/zero", Access::kRead, Disposition::kOpenExisting, false},
      {"/dev/null", Access::kReadWrite, Disposition::kOpenExisting, false},
      {"/dev/null", Access::kWrite, Disposition::kOpenAlways, true},
      {"Q:\\plain.txt", Access::kRead, Disposition::kOpenExisting, true},
  };
  // Every sharing mode: opens that lock take the lock before they look at
  // what they opened.
  for (Share share : {Share::kDenyNone, Share::kDenyWrite, Share::kDenyAll}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.path) + " " +
                   std::to_string(static_cast<int>(c.access)) + " " +
                   std::to_string(static_cast<int>(share)));
      IoError e = IoError::kOk;
      auto f = Open(c.path, Opts(c.access, share, c.disposition), &e);
      EXPECT_EQ(f != nullptr, c.opens) << IoErrorText(e);
      EXPECT_EQ(e == IoError::kOk, c.opens);
    }
  }
  // A handle of a regular file reads as usual.
  auto f = Open("Q:\\plain.txt", Opts(Access::kRead, Share::kDenyNone));
  ASSERT_NE(f, nullptr);
  char c;
  size_t got = 0;
  EXPECT_EQ(f->Read(&c, 1, &got), IoError::kOk);
  EXPECT_EQ(got, 1u);
}

TEST_F(PosixHostTest, WholeFileRecordLocksOfOtherProgramsKeepDenyAllOut) {
  // A BBS that locks a whole file with fcntl() while it writes it: a
  // deny-all rewrite waits, a deny-write append (flock() only) does not.
  // The lock is another process's: a process loses its own record locks on
  // a file when it closes any handle of it.
  Put("files.bbs", "a\r\n");
  int locked[2], release[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(release), 0);
  const std::string path = root_ + "/files.bbs";
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(path.c_str(), O_RDWR);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    char c = fd >= 0 && ::fcntl(fd, F_SETLK, &whole) == 0 ? 'y' : 'n';
    (void)!::write(locked[1], &c, 1);
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  ASSERT_GT(pid, 0);
  char c = 0;
  ASSERT_EQ(::read(locked[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  IoError e = IoError::kOk;
  for (Access access : {Access::kRead, Access::kWrite, Access::kReadWrite}) {
    EXPECT_EQ(Open("Q:\\FILES.BBS", Opts(access, Share::kDenyAll), &e),
              nullptr);
    EXPECT_EQ(e, IoError::kSharingViolation);
  }
  EXPECT_NE(Open("Q:\\FILES.BBS", Opts(Access::kWrite, Share::kDenyWrite)),
            nullptr);
  (void)!::write(release[1], "x", 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  for (int fd : {locked[0], locked[1], release[0], release[1]}) ::close(fd);
  EXPECT_NE(Open("Q:\\FILES.BBS", Opts(Access::kReadWrite, Share::kDenyAll)),
            nullptr);
}

TEST_F(PosixHostTest, AFileOfTwoNamesIsLockedUnderEither) {
  Put("one.dat", "abc");
  ASSERT_EQ(::link((root_ + "/one.dat").c_str(), (root_ + "/two.dat").c_str()),
            0);
  OpenOptions all = Opts(Access::kReadWrite, Share::kDenyAll);
  auto first = Open("Q:\\ONE.DAT", all);
  ASSERT_NE(first, nullptr);
  uint64_t size = 0;
  ASSERT_EQ(first->Size(&size), IoError::kOk);
  EXPECT_EQ(size, 3u);
  IoError e = IoError::kOk;
  EXPECT_EQ(Open("Q:\\TWO.DAT", all, &e), nullptr);
  EXPECT_EQ(e, IoError::kSharingViolation);
  first.reset();
  // One name gone, the other still opens with its lock.
  ASSERT_EQ(host_.Remove("Q:\\ONE.DAT"), IoError::kOk);
  EXPECT_NE(Open("Q:\\TWO.DAT", all), nullptr);
}

TEST_F(PosixHostTest, LinksAreToldAndFollowedOnlyWhenAsked) {
  Put("real/list.bbs", "entries");
  ASSERT_EQ(::symlink((root_ + "/real/list.bbs").c_str(),
                      (root_ + "/link.bbs").c_str()),
            0);
  ASSERT_EQ(::symlink("/nonexistent/x", (root_ + "/dangling").c_str()), 0);
  FileInfo info;
  ASSERT_EQ(host_.Stat("Q:\\LINK.BBS", &info), IoError::kOk);
  EXPECT_FALSE(info.is_symlink);
  FileInfo real;
  ASSERT_EQ(host_.Stat("Q:\\real\\list.bbs", &real), IoError::kOk);
  EXPECT_TRUE(SameFileIdentity(info, real));
  ASSERT_EQ(host_.LinkStat("Q:\\LINK.BBS", &info), IoError::kOk);
  EXPECT_TRUE(info.is_symlink);
  ASSERT_EQ(host_.LinkStat("Q:\\dangling", &info), IoError::kOk);
  EXPECT_TRUE(info.is_symlink);
  EXPECT_TRUE(info.is_special);
  EXPECT_EQ(host_.ResolvedPath("Q:\\LINK.BBS"), root_ + "/real/list.bbs");
  std::vector<DirEntry> entries;
  ASSERT_EQ(host_.ListDirectory("Q:\\", &entries), IoError::kOk);
  for (const DirEntry& e : entries) {
    EXPECT_EQ(e.info.is_symlink, e.name == "link.bbs" || e.name == "dangling")
        << e.name;
  }
}

TEST_F(PosixHostTest, FullDiskIsNoSpace) {
  FileInfo info;
  if (host_.Stat("/dev/full", &info) != IoError::kOk) {
    GTEST_SKIP() << "no /dev/full";
  }
  auto f = Open("/dev/full", Opts(Access::kWrite, Share::kDenyNone));
  ASSERT_NE(f, nullptr);
  size_t put = 99;
  EXPECT_EQ(f->Write("x", 1, &put), IoError::kNoSpace);
  EXPECT_EQ(put, 0u);
}

}  // namespace
}  // namespace zam
