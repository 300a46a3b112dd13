/*
 * Runs SquishConfigReader against configuration text written into a fake host. A test registers
 * tags with Request, passes the text to Read, then checks the Places the reader wrote to, the tags
 * collected in not_found_ and, where opening matters, the host's call log and sleep count. The
 * reader lives as long as the fixture, so a second read in one test keeps the address and the
 * resolved requests of the first.
 */
#include "config/squish_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

FidoAddress A(int16_t zone, int16_t net, int16_t node, int16_t point = 0) {
  return FidoAddress{zone, net, node, point};
}

// The places one announcement area offers to the reader.
struct Places {
  // The start values differ from what the test configurations yield, so an untouched place can be
  // told from a written one.
  std::optional<std::string> path;
  uint16_t type = 0;
  FidoAddress address = A(9, 9, 9);
  std::optional<std::string> origin = "own origin";
  uint32_t attributes = 0x80;
};

class SquishConfigTest : public ::testing::Test {
 protected:
  SquishConfigTest() : scoped_(&host_) {}

  // Asks for `tag`; with `all_places` false the area gave its own origin
  // address, origin text and attributes.
  Places* Request(const std::string& tag, bool all_places = true) {
    // Each Places is allocated separately because the reader and the test keep pointers into it,
    // which must stay valid when the vector grows.
    places_.push_back(std::make_unique<Places>());
    Places* p = places_.back().get();
    reader_.AddRequest(tag, &p->path, &p->type,
                       all_places ? &p->address : nullptr,
                       all_places ? &p->origin : nullptr,
                       all_places ? &p->attributes : nullptr);
    return p;
  }
  SquishReadResult Read(const std::string& text) {
    // The same path is overwritten each time, so a later Read replaces the text but not the
    // reader's state.
    host_.WriteFile("C:\\SQUISH\\SQUISH.CFG", text);
    return reader_.ReadSquishConfig(
        "C:\\SQUISH\\SQUISH.CFG",
        [this](std::string_view tag) { not_found_.emplace_back(tag); });
  }
  bool Opened(const std::string& path) const {
    const std::vector<std::string>& calls = host_.calls();
    return std::find(calls.begin(), calls.end(), "Open " + path) != calls.end();
  }

  // host_ is declared before scoped_, which takes its address, so it is built first and destroyed
  // last.
  FakeHost host_;
  ScopedHost scoped_;
  SquishConfigReader reader_;
  std::vector<std::unique_ptr<Places>> places_;
  std::vector<std::string> not_found_;
};

TEST_F(SquishConfigTest, EchoAreaAndNetAreaTypesAndDefaults) {
  Places* echo = Request("FIDO.ANN");
  // Lower case here and upper case in the file: tags match regardless of case.
  Places* echo_squish = Request("fido.sq");
  Places* net = Request("NETMAIL");
  Places* net_squish = Request("LOCAL");
  ASSERT_EQ(Read("Address 2:5020/1@fidonet\n"
                 "EchoArea FIDO.ANN C:\\MAIL\\ANN\n"
                 "echoarea FIDO.SQ C:\\MAIL\\SQ -$\n"
                 "NetArea NETMAIL C:\\MAIL\\NET\n"
                 "NETAREA LOCAL C:\\MAIL\\LOCAL -$ -p2:5020/1.7\n"),
            SquishReadResult::kOk);
  EXPECT_EQ(echo->path, "C:\\MAIL\\ANN");
  EXPECT_EQ(echo->type, 0x81);
  EXPECT_EQ(echo->address, A(2, 5020, 1));
  EXPECT_EQ(echo->origin, "own origin");  // echomail keeps its origin
  EXPECT_EQ(echo->attributes, 0x80u);
  EXPECT_EQ(echo_squish->type, 0x82);
  EXPECT_EQ(net->type, 0x01);
  EXPECT_EQ(net->origin, std::nullopt);  // netmail: no origin, private
  EXPECT_EQ(net->attributes, kMsgPrivate);
  EXPECT_EQ(net_squish->type, 0x02);
  EXPECT_EQ(net_squish->address, A(2, 5020, 1, 7));
  EXPECT_TRUE(not_found_.empty());
  EXPECT_EQ(reader_.address(), A(2, 5020, 1));
}

// A takes both options. For B the bare address ends the option loop, so the -$ behind it is never
// seen and the type stays 0x81. C passes over -0 and still takes the two options after it.
TEST_F(SquishConfigTest, OptionsEndAtTheFirstWordThatIsNotOne) {
  Places* a = Request("A");
  Places* b = Request("B");
  Places* c = Request("C");
  ASSERT_EQ(Read("Address 2:5020/1\n"
                 "EchoArea A C:\\A -p2:200/5 -$\n"
                 "EchoArea B C:\\B 2:200/5 -$\n"
                 "EchoArea C C:\\C -0 -$m200 -P3:3/3\n"),
            SquishReadResult::kOk);
  EXPECT_EQ(a->type, 0x82);
  EXPECT_EQ(a->address, A(2, 200, 5));
  EXPECT_EQ(b->type, 0x81);
  EXPECT_EQ(b->address, A(2, 5020, 1));
  EXPECT_EQ(c->type, 0x82);
  EXPECT_EQ(c->address, A(3, 3, 3));
}

// Null pointers protect address, origin and attributes even on a NetArea line, which would
// otherwise clear the origin and set the private flag.
TEST_F(SquishConfigTest, PlacesTheAreaSetItselfAreKept) {
  Places* p = Request("NETMAIL", /*all_places=*/false);
  ASSERT_EQ(Read("Address 2:5020/1\nNetArea NETMAIL C:\\NET\n"),
            SquishReadResult::kOk);
  EXPECT_EQ(p->path, "C:\\NET");
  EXPECT_EQ(p->address, A(9, 9, 9));
  EXPECT_EQ(p->origin, "own origin");
  EXPECT_EQ(p->attributes, 0x80u);
}

// FIRST is not requested, yet its line alone ends the read, before the Address and the LATER line
// are reached.
TEST_F(SquishConfigTest, AreaBeforeAddressStopsEvenWithALaterAddress) {
  Places* p = Request("LATER");
  EXPECT_EQ(Read("EchoArea FIRST C:\\FIRST\nAddress 2:5020/1\n"
                 "EchoArea LATER C:\\LATER\n"),
            SquishReadResult::kNoAddress);
  EXPECT_EQ(p->path, std::nullopt);
  EXPECT_TRUE(not_found_.empty());  // no callback after a failure
}

TEST_F(SquishConfigTest, FirstLineWithATagWinsAndOnlyFirstAddressCounts) {
  Places* p = Request("DUP");
  // This request is never resolved, which keeps the reader going to the end. Without it reading
  // would stop after the first DUP line and the second would go untested.
  Request("MISSING");
  ASSERT_EQ(Read("Address 2:5020/1\nAddress 2:5020/2\n"
                 "EchoArea DUP C:\\FIRST\nEchoArea DUP C:\\SECOND\n"),
            SquishReadResult::kOk);
  EXPECT_EQ(p->path, "C:\\FIRST");
  EXPECT_EQ(p->address, A(2, 5020, 1));
  EXPECT_EQ(not_found_, std::vector<std::string>{"MISSING"});
}

// The included file has no Address of its own and relies on the one read before the Include.
TEST_F(SquishConfigTest, IncludesAreReadInPlace) {
  Places* p = Request("INCLUDED");
  host_.WriteFile("C:\\SQUISH\\AREAS.CFG",
                  "EchoArea INCLUDED \"C:\\MAIL\\INC\"\n");
  ASSERT_EQ(Read("Address 2:5020/1\n"
                 "Include C:\\SQUISH\\AREAS.CFG\n"),
            SquishReadResult::kOk);
  EXPECT_EQ(p->path, "\"C:\\MAIL\\INC\"");  // area words are not tokens
}

// Reaching the second Include would return kCannotOpen, so kOk already shows the early end; the
// call log confirms that no open was tried.
TEST_F(SquishConfigTest, EarlyEndSkipsTheRestAndLaterIncludes) {
  Request("ANN");
  host_.WriteFile("C:\\SQUISH\\FIRST.CFG", "EchoArea ANN C:\\ANN\n");
  ASSERT_EQ(Read("Address 2:5020/1\n"
                 "Include C:\\SQUISH\\FIRST.CFG\n"
                 "Include C:\\SQUISH\\MISSING.CFG\n"
                 "EchoArea ANN C:\\NOT_THIS\n"),
            SquishReadResult::kOk);
  EXPECT_EQ(*places_[0]->path, "C:\\ANN");
  EXPECT_FALSE(Opened("C:\\SQUISH\\MISSING.CFG"));
}

// The failed Include comes before the ANN line, so ANN stays unresolved throughout. That matters
// for the last read: a resolved ANN would end it with kOk as soon as the innermost Include
// returned, were the depth limit not hit first.
TEST_F(SquishConfigTest, UnopenableFilesAndEndlessIncludes) {
  Request("ANN");
  EXPECT_EQ(Read("Address 2:5020/1\nInclude C:\\SQUISH\\NONE.CFG\n"
                 "EchoArea ANN C:\\ANN\n"),
            SquishReadResult::kCannotOpen);
  EXPECT_EQ(reader_.ReadSquishConfig("C:\\NO\\SUCH.CFG"),
            SquishReadResult::kCannotOpen);
  EXPECT_EQ(Read("Address 2:5020/1\nInclude C:\\SQUISH\\SQUISH.CFG\n"),
            SquishReadResult::kIncludeTooDeep);
}

// Three refusals cost three sleeps before the open succeeds. When the refusals never end, 15 more
// sleeps pass before the reader gives up, making 18. ANN is resolved by then, but the top file is
// still opened, since the count is checked only after area lines and Includes.
TEST_F(SquishConfigTest, HeldFileIsWaitedFor) {
  Request("ANN");
  host_.FailOpen("C:\\SQUISH\\SQUISH.CFG", IoError::kSharingViolation, 3);
  ASSERT_EQ(Read("Address 2:5020/1\nEchoArea ANN C:\\ANN\n"),
            SquishReadResult::kOk);
  EXPECT_EQ(host_.sleep_count(), 3);
  host_.FailOpen("C:\\SQUISH\\SQUISH.CFG", IoError::kSharingViolation,
                 FakeHost::kAlways);
  EXPECT_EQ(reader_.ReadSquishConfig("C:\\SQUISH\\SQUISH.CFG"),
            SquishReadResult::kCannotOpen);
  EXPECT_EQ(host_.sleep_count(), 3 + 15);
}

// Both long words are one over the limit: 256 characters for the tag, and 3 + 257 = 260 for the
// path. The second line names the requested tag T, so only its path length keeps it from winning
// over the last line.
TEST_F(SquishConfigTest, OverlongWordsSkipTheLineAndTabsSeparate) {
  Places* p = Request("T");
  ASSERT_EQ(Read("\tAddress\t2:5020/1\n"
                 "EchoArea " +
                 std::string(256, 'T') +
                 " C:\\LONG\n"
                 "EchoArea T C:\\" +
                 std::string(257, 'p') +
                 "\n"
                 "  EchoArea\tT\tC:\\TABS\t-$\n"),
            SquishReadResult::kOk);
  EXPECT_EQ(p->path, "C:\\TABS");
  EXPECT_EQ(p->type, 0x82);
}

// Keywords are compared as whole words, so ";" and "EchoAreaX" match nothing. Both lines stand
// before the Address: taken as area lines, they would end the read with kNoAddress.
TEST_F(SquishConfigTest, OtherLinesAndCommentsAreSkipped) {
  Places* p = Request("ANN");
  ASSERT_EQ(Read("; EchoArea ANN C:\\COMMENT\n"
                 "Origin Somewhere\n"
                 "EchoAreaX ANN C:\\NO\n"
                 "Address 2:5020/1\n"
                 "EchoArea ANN C:\\YES\n"),
            SquishReadResult::kOk);
  EXPECT_EQ(p->path, "C:\\YES");
}

}  // namespace
}  // namespace zam
