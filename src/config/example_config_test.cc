// The example node's configuration (examples/node) means what its comments
// say. Its files are loaded into a FakeHost, so the source tree stays as it
// is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/read_configuration.h"
#include "core/log.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

FidoAddress A(int16_t zone, int16_t net, int16_t node, int16_t point = 0) {
  return FidoAddress{zone, net, node, point};
}

class ExampleConfigTest : public ::testing::Test {
 protected:
  // Mirrors the example tree, directories included, into host_ under C:/NODE. Without a zam.cfg
  // there the test is skipped, not failed.
  void SetUp() override {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(ZAM_SOURCE_DIR) / "examples" / "node";
    if (!fs::exists(root / "zam.cfg")) GTEST_SKIP() << "no example node";
    for (const fs::directory_entry& e :
         fs::recursive_directory_iterator(root)) {
      // The path below the root, with forward slashes on every platform, so that a file sub/x.cfg
      // lands at C:/NODE/sub/x.cfg.
      std::string rel = fs::relative(e.path(), root).generic_string();
      if (e.is_directory()) {
        host_.MakeDirs("C:/NODE/" + rel);
      } else {
        // Binary mode keeps line ends as they are on disk; text mode would translate them on
        // Windows.
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        host_.WriteFile("C:/NODE/" + rel, bytes.str());
      }
    }
    // The test names zam.cfg without a directory, so the copied root has to be the current one.
    host_.SetCurrentDirectory("C:\\NODE");
  }
  // Runs while host_ and scoped_ still exist, since gtest destroys the fixture's members only
  // after TearDown.
  void TearDown() override { Log().Close(); }

  FakeHost host_;
  // Declared after host_, whose address it takes, so it is destroyed first.
  ScopedHost scoped_{&host_};
};

TEST_F(ExampleConfigTest, ReadsWithoutAnyMessageAndMeansWhatItSays) {
  Config config;
  ASSERT_FALSE(ReadConfiguration("zam.cfg", &config).stopped())
      << host_.stdout_text();
  EXPECT_EQ(host_.stdout_text(), "");

  EXPECT_EQ(config.akas.entries(),
            (std::vector<FidoAddress>{A(2, 5020, 1999), A(2, 5020, 1999, 1),
                                      A(21, 1, 199)}));
  // A directory without a separator of its own gets the host's.
  const std::string sep(1, host_.Separator());
  EXPECT_EQ(config.tic_hold, "tichold" + sep);
  EXPECT_TRUE(host_.Exists("C:\\NODE\\tichold"));
  EXPECT_EQ(config.net_files, std::vector<std::string>{"inbound" + sep});
  ASSERT_EQ(config.outbounds.size(), 1u);
  EXPECT_EQ(config.outbounds[0].directory, "outbound");
  EXPECT_EQ(config.file_bone.sources().size(), 1u);
  EXPECT_EQ(config.new_areas_from.size(), 1u);
  EXPECT_EQ(config.new_areas_from[0].days, 30);

  ASSERT_EQ(config.file_links.size(), 5u);
  // Kept for the pointer comparison with the links of FSX_INFO further down.
  const FileLinkRec* fsx = config.file_links.FindLink(A(21, 1, 100));
  ASSERT_NE(fsx, nullptr);
  EXPECT_EQ(fsx->aka, A(21, 1, 199));
  EXPECT_EQ(config.file_links.FindLink(A(2, 5020, 88))->flags,
            kDirectionOut | kSendNoTic);

  ASSERT_EQ(config.file_areas.size(), 4u);
  // Tags are compared without regard to case, so the spelling here need not match the file's.
  const FileAreaRec* nodediff = config.file_areas.FindArea("nodediff");
  ASSERT_NE(nodediff, nullptr);
  std::vector<FidoAddress> links;
  // An area's entries refer to records in file_links, so each is looked up there to get its
  // address.
  for (const AreaLinkEntry& e : nodediff->links) {
    links.push_back(config.file_links[e].address);
  }
  EXPECT_EQ(links,
            (std::vector<FidoAddress>{A(2, 5020, 10), A(2, 5020, 77),
                                      A(2, 5020, 88), A(2, 5020, 1999, 1)}));
  // The entry's own direction decides, then the FileLink's, then the area's; 'I' is the outcome of
  // that order for 2:5020/10.
  EXPECT_EQ(DirectionLetter(&nodediff->links[0],
                            config.file_links[nodediff->links[0]], *nodediff),
            'I');
  const FileAreaRec* fsx_info = config.file_areas.FindArea("FSX_INFO");
  ASSERT_NE(fsx_info, nullptr);
  EXPECT_EQ(fsx_info->links.size(), 2u);
  // Compares addresses of records, so an equal copy would not pass: the area must refer to the
  // very link FindLink gave.
  EXPECT_EQ(&config.file_links[fsx_info->links[0]], fsx);
  const FileAreaRec* fsx_dat = config.file_areas.FindArea("FSX_DAT");
  // Exact equality, so a stray direction or flag bit fails too. ParseFileArea sets kAreaPassthru
  // when a days option is accepted, which is why the flag and the 14 days belong together.
  EXPECT_EQ(fsx_dat->flags, kDirectionOut | kAreaPassthru);
  EXPECT_EQ(fsx_dat->days, 14);

  ASSERT_EQ(config.announce_areas.size(), 2u);
  const AnnounceArea& echo = config.announce_areas[0];
  EXPECT_EQ(echo.path, "msgbase/filesann");
  EXPECT_EQ(echo.type, kAreaTypeEcho | kAreaTypeSquish);
  EXPECT_EQ(echo.from_node, A(2, 5020, 1999));
  EXPECT_EQ(echo.subject, "New files at the example node");
  const AnnounceArea& local = config.announce_areas[1];
  EXPECT_EQ(local.path, "msgbase/localann");
  // Without the kAreaTypeEcho bit that the first announce area carries.
  EXPECT_EQ(local.type, kAreaTypeSquish);
  EXPECT_EQ(local.subject, "Local uploads");
  EXPECT_EQ(local.from_name, "ZAM NT");
  EXPECT_EQ(local.to_name, "All");

  EXPECT_EQ(config.file_area_file, "areas.cfg");
  EXPECT_EQ(config.saved_attach_file, "zam.SAV");
}

}  // namespace
}  // namespace zam
