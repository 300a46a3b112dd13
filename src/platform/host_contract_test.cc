// What every host promises where Linux and Windows differ by nature, run
// on the host this build is for (the POSIX host on Linux, the Windows host
// under Windows or wine), in a temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/host.h"
#include "platform/testing/share_matrix.h"
#include "support/node_tree.h"

namespace zam {
namespace {

using ::testing::ElementsAre;

std::unique_ptr<File> OpenFile(const std::string& path, Access access,
                               Share share, IoError* e,
                               Disposition d = Disposition::kOpenAlways) {
  OpenOptions o;
  o.access = access;
  o.share = share;
  o.disposition = d;
  return CurrentHost().Open(path, o, e);
}

std::string ReadAll(File& f) {
  std::string out(64, '\0');
  size_t got = 0;
  EXPECT_EQ(f.Seek(0), IoError::kOk);
  EXPECT_EQ(f.Read(out.data(), out.size(), &got), IoError::kOk);
  out.resize(got);
  return out;
}

void Put(const std::string& path, std::string_view bytes) {
  IoError e;
  auto f = OpenFile(path, Access::kWrite, Share::kDenyWrite, &e,
                    Disposition::kCreateAlways);
  ASSERT_NE(f, nullptr) << IoErrorText(e);
  ASSERT_EQ(f->Write(bytes.data(), bytes.size()), IoError::kOk);
  ASSERT_EQ(f->Close(), IoError::kOk);
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<DirEntry> entries;
  EXPECT_EQ(CurrentHost().ListDirectory(dir, &entries), IoError::kOk);
  std::vector<std::string> names;
  for (const DirEntry& d : entries) names.push_back(d.name);
  return names;
}

class HostContractTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(tree_.root().empty()); }
  std::string Path(std::string_view rel) const { return tree_.Path(rel); }

  testing::NodeTree tree_;
};

// Two opens of one file, in one process, as two processes meet them: the
// table every host keeps, and the one answer the hosts give differently.
TEST_F(HostContractTest, SharingModesBetweenTwoOpens) {
  const std::string path = Path("shared.dat");
  Put(path, "data");
  for (const ShareCase& c : ShareMatrix()) {
    SCOPED_TRACE(::testing::PrintToString(c));
    bool conflict = c.conflict;
    // A deny-none holder whose access the later open denies keeps that
    // open out on Windows; the POSIX emulation lets it through.
    if (c.held_share == Share::kDenyNone && c.new_share == Share::kDenyAll) {
      conflict = CurrentHost().Separator() == '\\';
    }
    IoError e;
    auto held = OpenFile(path, c.held_access, c.held_share, &e);
    ASSERT_NE(held, nullptr) << IoErrorText(e);
    auto second = OpenFile(path, c.new_access, c.new_share, &e);
    if (conflict) {
      EXPECT_EQ(second, nullptr);
      EXPECT_EQ(e, IoError::kSharingViolation);
    } else {
      EXPECT_NE(second, nullptr) << IoErrorText(e);
    }
  }
}

// A name removed while a handle has it open: the remove succeeds and the
// old handle still reads what it had. The name is free at once on POSIX
// and where Windows has POSIX delete semantics (NTFS, Windows 10 and
// later); elsewhere (FAT, older Windows, wine) once the last handle
// closes.
TEST_F(HostContractTest, RemovingAnOpenName) {
  const std::string path = Path("busy.tic");
  const bool windows = CurrentHost().Separator() == '\\';
  for (Share share : {Share::kDenyNone, Share::kDenyWrite}) {
    SCOPED_TRACE(share == Share::kDenyNone ? "deny-none" : "deny-write");
    Put(path, "old");
    IoError e;
    auto reader = OpenFile(path, Access::kRead, share, &e);
    ASSERT_NE(reader, nullptr) << IoErrorText(e);
    ASSERT_EQ(CurrentHost().Remove(path), IoError::kOk);
    if (!windows) {
      FileInfo info;
      EXPECT_EQ(CurrentHost().Stat(path, &info), IoError::kNotFound);
      EXPECT_THAT(Names(tree_.root()), ::testing::IsEmpty());
      auto fresh = OpenFile(path, Access::kWrite, Share::kDenyAll, &e,
                            Disposition::kCreateNew);
      ASSERT_NE(fresh, nullptr) << IoErrorText(e);
      ASSERT_EQ(fresh->Write("new", 3), IoError::kOk);
    }
    EXPECT_EQ(ReadAll(*reader), "old");
    reader.reset();
    FileInfo info;
    if (windows) {
      EXPECT_EQ(CurrentHost().Stat(path, &info), IoError::kNotFound);
    } else {
      ASSERT_EQ(CurrentHost().Remove(path), IoError::kOk);
    }
  }
  // Every open of the program shares deletion, so even a deny-all holder
  // does not keep a remove out (as flock() cannot keep unlink() out); the
  // sharing modes guard content, not names.
  Put(path, "held");
  IoError e;
  auto holder = OpenFile(path, Access::kWrite, Share::kDenyAll, &e);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(CurrentHost().Remove(path), IoError::kOk);
}

// A rename that changes only the letter case renames the file in place,
// with or without replace; a name that exists in another case and is
// another file is not replaced unless asked for.
TEST_F(HostContractTest, RenameThatChangesOnlyTheLetterCase) {
  Put(Path("a.tic"), "a");
  ASSERT_EQ(CurrentHost().Rename(Path("a.tic"), Path("A.TIC"), false),
            IoError::kOk);
  EXPECT_THAT(Names(tree_.root()), ElementsAre("A.TIC"));
  ASSERT_EQ(CurrentHost().Rename(Path("A.TIC"), Path("a.Tic"), true),
            IoError::kOk);
  EXPECT_THAT(Names(tree_.root()), ElementsAre("a.Tic"));

  Put(Path("B.TIC"), "b");
  EXPECT_EQ(CurrentHost().Rename(Path("a.Tic"), Path("b.tic"), false),
            IoError::kExists);
  ASSERT_EQ(CurrentHost().Rename(Path("a.Tic"), Path("b.tic"), true),
            IoError::kOk);
  std::vector<std::string> names = Names(tree_.root());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0] == "B.TIC" || names[0] == "b.tic") << names[0];
  IoError e;
  auto f = OpenFile(Path("B.TIC"), Access::kRead, Share::kDenyNone, &e,
                    Disposition::kOpenExisting);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(*f), "a");
}

}  // namespace
}  // namespace zam
