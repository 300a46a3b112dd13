// Placing a file into its area as the sysop's machine sees it: a files.bbs
// that another program owns or shares through a link keeps that, and a
// full area disk loses nothing and attaches nothing.
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "support/node_tree.h"

namespace zam::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kConfig = kTwoLinkNodeConfig;

class PlacingE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Write("zam.cfg", kConfig);
    tree_.MakeDir("inbound");
    tree_.MakeDir("outbound");
    tree_.MakeDir("tichold");
    tree_.MakeDir("areas/test");
  }
  // NEW.ZIP with `data` from 2:5020/2, replacing OLD.ZIP.
  void Receive(const std::string& data) {
    tree_.Write("inbound/NEW.ZIP", data);
    tree_.WriteCrLf("inbound/N.TIC",
                    "Area TEST\nFrom 2:5020/2\nFile NEW.ZIP\nReplaces "
                    "OLD.ZIP\nDesc new one\nCRC " +
                        CrcOf(data) + "\nPw Two\n");
  }
  NodeTree tree_;
};

TEST_F(PlacingE2eTest, ARewrittenListKeepsItsOwnerModeAndLink) {
  const struct passwd* nobody = getpwnam("nobody");
  const struct group* nogroup = getgrnam("nogroup");
  if (geteuid() != 0 || nobody == nullptr || nogroup == nullptr) {
    GTEST_SKIP() << "needs root and the user nobody, group nogroup";
  }
  struct Case {
    const char* name;
    bool linked;  // the area's list is a link to the BBS's own list
  } cases[] = {{"a plain list", false}, {"a list shared by a link", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string list =
        c.linked ? "bbs/files.bbs" : "areas/test/files.bbs";
    tree_.Write(list, "OLD.ZIP      old one\r\nKEEP.ZIP     kept\r\n");
    ASSERT_EQ(chown(tree_.Path(list).c_str(), nobody->pw_uid, nogroup->gr_gid),
              0);
    ASSERT_EQ(chmod(tree_.Path(list).c_str(), 0664), 0);
    if (c.linked) {
      (void)unlink(tree_.Path("areas/test/files.bbs").c_str());
      ASSERT_EQ(symlink("../../bbs/files.bbs",
                        tree_.Path("areas/test/files.bbs").c_str()),
                0);
    }
    tree_.Write("areas/test/OLD.ZIP", "old");
    (void)unlink(tree_.Path("areas/test/NEW.ZIP").c_str());
    Receive("new data");
    ZamRun run = tree_.Run({"-lzam.log"});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    (void)unlink(tree_.Path("zam.log").c_str());

    EXPECT_EQ(tree_.Read(list),
              "KEEP.ZIP     kept\r\nNEW.ZIP      new one\r\n");
    struct stat st;
    ASSERT_EQ(stat(tree_.Path(list).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_gid, nogroup->gr_gid);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    if (c.linked) {
      ASSERT_EQ(lstat(tree_.Path("areas/test/files.bbs").c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
      EXPECT_EQ(tree_.List("bbs"), (std::vector<std::string>{"files.bbs"}));
    }
    EXPECT_EQ(tree_.List("areas/test"),
              (std::vector<std::string>{"NEW.ZIP", "files.bbs"}));
  }
}

// A small file system of its own for the area, unmounted at the end.
class SmallAreaDisk {
 public:
  SmallAreaDisk(const std::string& dir, const char* size) : dir_(dir) {
    const std::string options = std::string("size=") + size;
    mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallAreaDisk() {
    if (mounted_) (void)umount(dir_.c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

TEST_F(PlacingE2eTest, AFullAreaDiskKeepsTheOldFileAndAttachesNothing) {
  SmallAreaDisk disk(tree_.Path("areas/test"), "256k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  tree_.Write("areas/test/NEW.ZIP", "the older NEW.ZIP");
  tree_.Write("areas/test/OLD.ZIP", "old");
  tree_.Write("areas/test/files.bbs",
              "NEW.ZIP      older\r\nOLD.ZIP      old one\r\n");
  // Another file system than the inbound's: a copy, which cannot fit.
  const std::string data(1024 * 1024, 'x');
  Receive(data);
  ZamRun run = tree_.Run({"-lzam.log"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_THAT(tree_.LogLines("zam.log"),
              Contains(LogLine{'!', "Error in the copy process !"}));

  // Everything as it was: the old files and their entries, the new file
  // in the inbound with its refused TIC, no temporary, nothing for links.
  EXPECT_EQ(tree_.List("areas/test"),
            (std::vector<std::string>{"NEW.ZIP", "OLD.ZIP", "files.bbs"}));
  EXPECT_EQ(tree_.Read("areas/test/NEW.ZIP"), "the older NEW.ZIP");
  EXPECT_EQ(tree_.Read("areas/test/files.bbs"),
            "NEW.ZIP      older\r\nOLD.ZIP      old one\r\n");
  EXPECT_EQ(tree_.List("inbound"),
            (std::vector<std::string>{"N.BAD", "NEW.ZIP"}));
  EXPECT_EQ(tree_.Read("inbound/NEW.ZIP").size(), data.size());
  EXPECT_THAT(tree_.List("outbound"), IsEmpty());
  EXPECT_THAT(tree_.List("tichold"), IsEmpty());
}

}  // namespace
}  // namespace zam::testing
