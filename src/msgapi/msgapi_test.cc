/*
 * Tests the library's entry points: the open and close calls, the arguments MsgOpenArea refuses,
 * the default zone, and locking on the real host. The open state is global to the process, so a
 * test that opens the library must close it again.
 */
#include "msgapi/msgapi.h"

#include <gtest/gtest.h>

#include "msgapi/msg_file_format.h"
#include "msgapi/testing/message_helpers.h"
#include "platform/testing/fake_host.h"
#include "support/node_tree.h"

namespace zam {
namespace {

using ::zam::testing::MakeHeader;
using ::zam::testing::NodeTree;
using ::zam::testing::ReadMessage;
using ::zam::testing::WriteMessage;

TEST(MsgApiTest, OpensAndClosesOnce) {
  ASSERT_FALSE(MsgApiIsOpen());
  EXPECT_EQ(MsgCloseApi(), -1);
  ASSERT_EQ(MsgOpenApi(MsgApiMinInfo{}), 0);
  EXPECT_TRUE(MsgApiIsOpen());
  EXPECT_EQ(MsgOpenApi(MsgApiMinInfo{}), -1);
  EXPECT_EQ(MsgCloseApi(), 0);
  EXPECT_FALSE(MsgApiIsOpen());
}

TEST(MsgApiTest, RefusesUnknownTypesAndModes) {
  FakeHost host;
  ScopedHost scoped(&host);
  host.MakeDirs("C:\\MAIL");
  // The mode is a plain number here so that values outside the enum can be cast and passed in.
  struct Case {
    std::string path;
    uint16_t mode;
    uint16_t type;
  } cases[] = {
      {"C:\\MAIL\\A", 2, 3},
      {"C:\\MAIL\\A", 2, 0x80},
      {"C:\\MAIL\\A", 1, kAreaTypeSquish},
      {"C:\\MAIL\\A", 7, kAreaTypeMsg},
      {"", 2, kAreaTypeSquish},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MsgOpenArea(c.path, static_cast<AreaOpenMode>(c.mode), c.type),
              nullptr);
    EXPECT_EQ(LastMsgApiError(), MsgApiError::kBadArgument) << c.path;
  }
  // A refusal has to come before anything is created on disk.
  EXPECT_FALSE(host.Exists("C:\\MAIL\\A.sqd"));
  EXPECT_FALSE(host.Exists("C:\\MAIL\\A"));
}

TEST(MsgApiTest, DefaultZoneFillsMsgAddressesWithoutOne) {
  FakeHost host;
  ScopedHost scoped(&host);
  // The stamps stay zero and the text has no INTL line, so the file gives no zone at all.
  MsgFileHeader h;
  h.orig_net = 5020;
  h.orig_node = 1;
  ByteWriter w;
  EncodeMsgFileHeader(h, &w);
  w.Bytes("text", 4);
  host.WriteFile("C:\\NET\\1.MSG", w.data());

  auto area = MsgOpenArea("C:\\NET", AreaOpenMode::kExisting, kAreaTypeMsg);
  // The library is not open yet, so there is no default zone and 0 stays.
  EXPECT_EQ(ReadMessage(area.get(), 1).header.orig.zone, 0);
  ASSERT_EQ(MsgOpenApi(MsgApiMinInfo{0, 2}), 0);
  // The zone is handed over when an area is opened, so the area has to be opened again to get it.
  area = MsgOpenArea("C:\\NET", AreaOpenMode::kExisting, kAreaTypeMsg);
  EXPECT_EQ(ReadMessage(area.get(), 1).header.orig,
            (FidoAddress{2, 5020, 1, 0}));
  ASSERT_EQ(MsgCloseApi(), 0);
}

// The real host: region locks through the operating system, between two
// handles as between two processes.
TEST(MsgApiTest, HostLocksGiveBusyToASecondHandle) {
  NodeTree tree;
  // Only the *.MSG area has its directory made beforehand; the Squish base is created by the first
  // open.
  tree.MakeDir("net");
  const struct {
    std::string path;
    uint16_t type;
  } areas[] = {{tree.Path("echo"), kAreaTypeSquish | kAreaTypeEcho},
               {tree.Path("net"), kAreaTypeMsg}};
  for (const auto& a : areas) {
    SCOPED_TRACE(a.path);
    auto first = MsgOpenArea(a.path, AreaOpenMode::kCreateIfMissing, a.type);
    ASSERT_NE(first, nullptr);
    // The number is kept because it differs by format: a new Squish base starts at 1, a *.MSG area
    // at 2.
    uint32_t n = 0;
    ASSERT_EQ(
        WriteMessage(first.get(), MakeHeader("A", "B", "S"), "one", {}, &n),
        MsgApiError::kNone);
    ASSERT_EQ(first->Lock(), MsgApiError::kNone);
    // The refusal must hold within one process too, as both handles belong to this test.
    EXPECT_EQ(MsgOpenArea(a.path, AreaOpenMode::kExisting, a.type), nullptr);
    EXPECT_EQ(LastMsgApiError(), MsgApiError::kBusy);
    ASSERT_EQ(first->Unlock(), MsgApiError::kNone);
    auto second = MsgOpenArea(a.path, AreaOpenMode::kExisting, a.type);
    ASSERT_NE(second, nullptr);
    // Once the lock is released, a new handle must find the message the first one wrote.
    EXPECT_EQ(ReadMessage(second.get(), n).text, "one");
  }
  EXPECT_TRUE(tree.Exists("echo.sqd"));
  EXPECT_TRUE(tree.Exists("echo.sqi"));
}

}  // namespace
}  // namespace zam
