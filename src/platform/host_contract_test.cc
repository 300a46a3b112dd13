// What every host promises where Linux and Windows differ by nature, run
// on the host this build is for (the POSIX host on Linux, the Windows host
// under Windows or wine), in a temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/host.h"
#include "platform/testing/fake_host.h"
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

// A rewrite renames its temporary over a list that it (and others) still
// hold open: the swap succeeds on every host, the holders keep reading the
// old content, a later open finds the new one, and nothing else is left
// in the directory once the holders are gone.
TEST_F(HostContractTest, ReplacingAFileThatIsOpen) {
  struct Case {
    const char* name;
    Access access;
    Share share;
  };
  const Case cases[] = {
      {"the rewrite's own lock: a deny-write reader", Access::kRead,
       Share::kDenyWrite},
      {"an appender: a deny-none writer", Access::kWrite, Share::kDenyNone},
      {"a reader", Access::kRead, Share::kDenyNone},
  };
  const std::string list = Path("FILES.BBS");
  const std::string temp = Path("FILES.$$$");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(list, "old");
    IoError e;
    auto holder =
        OpenFile(list, c.access, c.share, &e, Disposition::kOpenExisting);
    ASSERT_NE(holder, nullptr) << IoErrorText(e);
    Put(temp, "new");
    ASSERT_EQ(CurrentHost().Rename(temp, list, /*replace=*/true), IoError::kOk);
    if (c.access == Access::kRead) {
      EXPECT_EQ(ReadAll(*holder), "old");
    }
    {
      auto fresh = OpenFile(list, Access::kRead, Share::kDenyNone, &e,
                            Disposition::kOpenExisting);
      ASSERT_NE(fresh, nullptr) << IoErrorText(e);
      EXPECT_EQ(ReadAll(*fresh), "new");
    }
    // The next rewrite, while the first holder is still there.
    Put(temp, "newer");
    ASSERT_EQ(CurrentHost().Rename(temp, list, /*replace=*/true), IoError::kOk);
    holder.reset();
    EXPECT_THAT(Names(tree_.root()), ElementsAre("FILES.BBS"));
    EXPECT_EQ(tree_.Read("FILES.BBS"), "newer");
  }
  // Without replace the open file stays.
  Put(temp, "new");
  IoError e;
  auto holder = OpenFile(list, Access::kRead, Share::kDenyWrite, &e,
                         Disposition::kOpenExisting);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(CurrentHost().Rename(temp, list, /*replace=*/false),
            IoError::kExists);
  holder.reset();
  EXPECT_EQ(tree_.Read("FILES.BBS"), "newer");
}

// A file's identity: one for every spelling of its name and for its open
// handle, kept by the handle across a rename, and another file's differs.
// The Windows host tells no identity: none of them is then the same.
TEST_F(HostContractTest, FileIdentity) {
  tree_.MakeDir("sub");
  Put(Path("sub/Area.Cfg"), "areas");
  Put(Path("other.cfg"), "other");
  FileInfo named;
  ASSERT_EQ(CurrentHost().Stat(Path("sub/Area.Cfg"), &named), IoError::kOk);
  const bool known = CurrentHost().Separator() == '/';
  EXPECT_EQ(named.inode != 0, known);
  EXPECT_EQ(named.size, 5u);
  EXPECT_FALSE(named.is_symlink);
  for (const char* spelling : {"sub/AREA.CFG", "sub/../sub/area.cfg"}) {
    SCOPED_TRACE(spelling);
    FileInfo info;
    ASSERT_EQ(CurrentHost().Stat(Path(spelling), &info), IoError::kOk);
    EXPECT_EQ(SameFileIdentity(info, named), known);
    ASSERT_EQ(CurrentHost().LinkStat(Path(spelling), &info), IoError::kOk);
    EXPECT_EQ(SameFileIdentity(info, named), known);
    EXPECT_FALSE(info.is_symlink);
  }
  FileInfo other;
  ASSERT_EQ(CurrentHost().Stat(Path("other.cfg"), &other), IoError::kOk);
  EXPECT_FALSE(SameFileIdentity(other, named));

  IoError e;
  auto f = OpenFile(Path("sub/area.cfg"), Access::kReadWrite, Share::kDenyNone,
                    &e, Disposition::kOpenExisting);
  ASSERT_NE(f, nullptr) << IoErrorText(e);
  ASSERT_EQ(
      CurrentHost().Rename(Path("sub/Area.Cfg"), Path("moved.cfg"), false),
      IoError::kOk);
  FileInfo open_info;
  ASSERT_EQ(f->Info(&open_info), IoError::kOk);
  EXPECT_EQ(SameFileIdentity(open_info, named), known)
      << open_info.device << ":" << open_info.inode << " " << named.device
      << ":" << named.inode;
  ASSERT_EQ(f->Write("+", 1), IoError::kOk);
  ASSERT_EQ(f->Info(&open_info), IoError::kOk);
  EXPECT_EQ(open_info.size, 5u);  // written over the first byte
  EXPECT_FALSE(open_info.is_directory);
  FileInfo dir_a, dir_b;
  ASSERT_EQ(CurrentHost().Stat(Path("sub"), &dir_a), IoError::kOk);
  ASSERT_EQ(CurrentHost().Stat(Path("SUB/"), &dir_b), IoError::kOk);
  EXPECT_TRUE(dir_a.is_directory);
  EXPECT_EQ(SameFileIdentity(dir_a, dir_b), known);
  EXPECT_FALSE(SameFileIdentity(dir_a, named));
}

// A write at an offset goes there whatever the position, as a Seek() and a
// Write() would; on a handle opened for appending it writes nothing. The
// fake host keeps the same promise.
void CheckWriteAt(const std::string& path) {
  Put(path, "0123456789");
  IoError e;
  auto f = OpenFile(path, Access::kReadWrite, Share::kDenyAll, &e,
                    Disposition::kOpenExisting);
  ASSERT_NE(f, nullptr) << IoErrorText(e);
  size_t put = 0;
  EXPECT_EQ(f->WriteAt(10, "~B\r\n", 4, &put), IoError::kOk);
  EXPECT_EQ(put, 4u);
  EXPECT_EQ(f->WriteAt(2, "ab", 2), IoError::kOk);
  EXPECT_EQ(f->WriteAt(10, "^", 1), IoError::kOk);
  EXPECT_EQ(ReadAll(*f), "01ab456789^B\r\n");
  ASSERT_EQ(f->Close(), IoError::kOk);

  OpenOptions o;
  o.access = Access::kWrite;
  o.disposition = Disposition::kOpenExisting;
  o.append = true;
  f = CurrentHost().Open(path, o, &e);
  ASSERT_NE(f, nullptr) << IoErrorText(e);
  put = 7;
  EXPECT_EQ(f->WriteAt(0, "x", 1, &put), IoError::kInvalid);
  EXPECT_EQ(put, 0u);
  ASSERT_EQ(f->Close(), IoError::kOk);
  f = OpenFile(path, Access::kRead, Share::kDenyNone, &e,
               Disposition::kOpenExisting);
  ASSERT_NE(f, nullptr) << IoErrorText(e);
  EXPECT_EQ(ReadAll(*f), "01ab456789^B\r\n");
}

TEST_F(HostContractTest, WriteAtAnOffset) {
  CheckWriteAt(Path("at.flo"));
  FakeHost fake;
  ScopedHost scoped(&fake);
  fake.MakeDirs("C:\\OUT");
  CheckWriteAt("C:\\OUT\\AT.FLO");
}

// The resolved path of a file is one for every spelling of its name,
// names that file, and is the path itself for a name that is missing.
TEST_F(HostContractTest, ResolvedPathIsOneForEverySpelling) {
  tree_.MakeDir("sub");
  Put(Path("sub/Zam.Cfg"), "cfg");
  const std::string resolved = CurrentHost().ResolvedPath(Path("sub/Zam.Cfg"));
  for (const char* spelling :
       {"sub/ZAM.CFG", "sub/../sub/zam.cfg", "SUB/zam.cfg"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(CurrentHost().ResolvedPath(Path(spelling)), resolved);
  }
  FileInfo a, b;
  ASSERT_EQ(CurrentHost().Stat(resolved, &a), IoError::kOk);
  ASSERT_EQ(CurrentHost().Stat(Path("sub/Zam.Cfg"), &b), IoError::kOk);
  EXPECT_EQ(a.size, b.size);
  EXPECT_EQ(SameFileIdentity(a, b), CurrentHost().Separator() == '/');
  EXPECT_EQ(CurrentHost().ResolvedPath(Path("sub/missing.cfg")),
            Path("sub/missing.cfg"));
}

}  // namespace
}  // namespace zam
