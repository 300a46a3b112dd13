// The POSIX host asks the system less where an answer cannot have changed
// (a directory's stat() right after our change, a name found missing, the
// end of a file just read): what other programs do is still seen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix_host.h"
#include "platform/testing/drive_q_test.h"

namespace zam {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

class PosixHostSharedStatTest : public DriveQTest {
 protected:
  static OpenOptions CreateNew() {
    OpenOptions o;
    o.access = Access::kWrite;
    o.share = Share::kDenyAll;
    o.disposition = Disposition::kCreateNew;
    return o;
  }

  PosixHost host_;
};

// After a create of ours, the next host call may take the directory as
// that create left it; a busy flag another program made meanwhile in other
// letters is seen by the call after, and never created a second time.
TEST_F(PosixHostSharedStatTest, AChangeOfOthersAfterOursIsSeenByTheNextCalls) {
  Put("OUT/keep.flo");
  Put("OUT/GONE.TIC");
  FileInfo info;
  ASSERT_EQ(host_.Stat("Q:\\OUT\\KEEP.FLO", &info), IoError::kOk);  // kept
  ASSERT_NE(host_.Open("Q:\\OUT\\1.BSY", CreateNew(), nullptr), nullptr);
  Put("OUT/0000ABCD.BSY", "theirs");
  EXPECT_EQ(host_.Stat("Q:\\OUT\\NONE.FLO", &info), IoError::kNotFound);
  IoError error = IoError::kOk;
  EXPECT_EQ(host_.Open("Q:\\OUT\\0000abcd.bsy", CreateNew(), &error), nullptr);
  EXPECT_EQ(error, IoError::kExists);
  EXPECT_EQ(Get("OUT/0000ABCD.BSY"), "theirs");

  // The same after a remove of ours, and for a name we then remove: the
  // directory as kept afterwards still holds the other program's file.
  ASSERT_EQ(host_.Remove("Q:\\OUT\\1.BSY"), IoError::kOk);
  Put("OUT/LATE.TIC");
  EXPECT_EQ(host_.Stat("Q:\\OUT\\NONE.FLO", &info), IoError::kNotFound);
  ASSERT_EQ(host_.Remove("Q:\\OUT\\GONE.TIC"), IoError::kOk);
  EXPECT_EQ(host_.Stat("Q:\\OUT\\late.tic", &info), IoError::kOk);
  EXPECT_THAT(Names("OUT"),
              ElementsAreArray({"0000ABCD.BSY", "LATE.TIC", "keep.flo"}));
}

// A rename into a name a lookup found missing (a TIC's file moved into its
// area after the look for an earlier copy there) asks again when the
// directory changed since: another program's file is neither overwritten
// against the caller's will nor kept beside one in other letters.
TEST_F(PosixHostSharedStatTest,
       ARenameIntoANameFoundMissingSeesFilesMadeSince) {
  struct Case {
    const char* made;  // by another program after the lookup; null: none
    bool replace;
    IoError result;
    std::vector<std::string> names;  // in the area afterwards
    const char* moved_to;            // where "new" is then, if moved
  } cases[] = {
      {nullptr, false, IoError::kOk, {"F.DAT", "x"}, "F.DAT"},
      {"F.DAT", false, IoError::kExists, {"F.DAT", "x"}, nullptr},
      {"f.dat", false, IoError::kExists, {"f.dat", "x"}, nullptr},
      {"F.DAT", true, IoError::kOk, {"F.DAT", "x"}, "F.DAT"},
      {"f.dat", true, IoError::kOk, {"f.dat", "x"}, "f.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.made ? c.made : "none") +
                 (c.replace ? " replaced" : ""));
    fs::remove_all(fs::path(root_) / "AREA");
    Put("AREA/x");
    Put("IN/F.DAT", "new");
    FileInfo info;
    ASSERT_EQ(host_.Stat("Q:\\AREA\\F.DAT", &info), IoError::kNotFound);
    ASSERT_EQ(host_.Stat("Q:\\AREA\\", &info), IoError::kOk);
    if (c.made != nullptr) Put(std::string("AREA/") + c.made, "theirs");
    EXPECT_EQ(host_.Rename("Q:\\IN\\F.DAT", "Q:\\AREA\\F.DAT", c.replace),
              c.result);
    EXPECT_THAT(Names("AREA"), ElementsAreArray(c.names));
    if (c.moved_to != nullptr) {
      EXPECT_EQ(Get(std::string("AREA/") + c.moved_to), "new");
    } else {
      EXPECT_EQ(Get(std::string("AREA/") + c.made), "theirs");
      EXPECT_EQ(Get("IN/F.DAT"), "new");
    }
    // What is kept of the area agrees with it.
    EXPECT_EQ(host_.Stat("Q:\\AREA\\f.Dat", &info), IoError::kOk);
  }
}

// The end of a file is reported without asking again at once, but a file
// that grew afterwards is read on.
TEST_F(PosixHostSharedStatTest, AReadAtTheEndAsksAgainOnceTheFileGrew) {
  Put("g.txt", "abc");
  OpenOptions o;
  o.access = Access::kRead;
  o.share = Share::kDenyNone;
  auto f = host_.Open("Q:\\G.TXT", o, nullptr);
  ASSERT_NE(f, nullptr);
  char buf[16];
  size_t got = 0;
  ASSERT_EQ(f->Read(buf, sizeof buf, &got), IoError::kOk);
  EXPECT_EQ(std::string(buf, got), "abc");
  ASSERT_EQ(f->Read(buf, sizeof buf, &got), IoError::kOk);
  EXPECT_EQ(got, 0u);
  Put("g.txt", "de", std::ios::app);
  ASSERT_EQ(f->Read(buf, sizeof buf, &got), IoError::kOk);
  EXPECT_EQ(std::string(buf, got), "de");
  // A seek back reads from there, whatever came before.
  ASSERT_EQ(f->Read(buf, sizeof buf, &got), IoError::kOk);
  ASSERT_EQ(f->Seek(1), IoError::kOk);
  ASSERT_EQ(f->Read(buf, 2, &got), IoError::kOk);
  EXPECT_EQ(std::string(buf, got), "bc");
}

}  // namespace
}  // namespace zam
