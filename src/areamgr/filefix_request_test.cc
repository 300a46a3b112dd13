/*
 * Checks how a request's subject and text are split into password, switches and commands, and how
 * control characters are masked for display. The larger checks are tables run in one loop, with
 * the case's name or subject printed on failure. Commands are compared as short strings built by
 * Shown(), so one vector comparison covers kind, pattern, wildcard flag and order.
 */
#include "areamgr/filefix_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zam {
namespace {

// "+TAG", "-TAG", "?%X" with a "*" after a wildcard one.
std::vector<std::string> Shown(const FileFixRequest& r) {
  std::vector<std::string> out;
  for (const RequestCommand& c : r.commands) {
    std::string s = c.kind == RequestKind::kAdd      ? "+"
                    : c.kind == RequestKind::kRemove ? "-"
                                                     : "?";
    s += c.pattern;
    // Only a "*" sets the flag: "+A?C" comes out without the suffix, although "?" is a wildcard
    // too.
    if (c.wildcard) s += " *";
    out.push_back(s);
  }
  return out;
}

TEST(FileFixRequestText, CommandsSwitchesAndLineForms) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> commands;
    unsigned switches;
  } cases[] = {
      {"signs and words", "+ONE two -THREE\r", {"+ONE", "+two", "-THREE"}, 0},
      {"wildcards", "+FSX_* -*\r+A?C\r", {"+FSX_* *", "-* *", "+A?C"}, 0},
      {"keywords any case",
       "%help %QUERY %list %Linked %unLINKED\r",
       {},
       kReplyHelp | kReplyList | kReplyLinked | kReplyUnlinked},
      {"unknown keyword keeps its %", "%RESCAN %\r", {"?%RESCAN", "?%"}, 0},
      {"kludges skipped, tear line ends",
       "\x01MSGID: 1:2/3 1\r\x01PID: x\rONE\r--- tear\rTWO\r",
       {"+ONE"},
       0},
      {"bare tear line", "ONE\r---\rTWO", {"+ONE"}, 0},
      {"not a tear line: removes --x", "---x\r", {"---x"}, 0},
      {"soft CR, LF, tabs",
       "\x8D\n\tONE\x8D\tTWO\nTHREE\r",
       {"+ONE", "+TWOTHREE"},
       0},
      {"NUL ends the text", std::string("ONE\r\0TWO\r", 9), {"+ONE"}, 0},
      {"lone signs and empty quotes", "+ - \"\" ONE\r", {"+ONE"}, 0},
      {"quoted word", "\"A B\"\r", {"+A B"}, 0},
      {"no final CR", "ONE", {"+ONE"}, 0},
      {"empty", "", {}, 0},
      {"blanks only", " \r\r\n\t", {}, 0},
  };
  for (const Case& c : cases) {
    FileFixRequest r;
    ParseRequestText(c.text, &r);
    EXPECT_EQ(Shown(r), c.commands) << c.name;
    EXPECT_EQ(r.switches, c.switches) << c.name;
  }
}

TEST(FileFixRequestText, LongLineIsCutAfter1023Characters) {
  FileFixRequest r;
  // 1000 + 1 + 22 makes 1023, so 22 of the 100 b's survive; the other 78 are dropped, not carried
  // into the next line, and C is the third command.
  ParseRequestText(std::string(1000, 'a') + " " + std::string(100, 'b') + "\rC",
                   &r);
  ASSERT_EQ(r.commands.size(), 3u);
  EXPECT_EQ(r.commands[1].pattern, std::string(22, 'b'));
  EXPECT_EQ(r.commands[2].pattern, "C");
}

TEST(FileFixRequestSubject, PasswordAndSwitches) {
  struct Case {
    const char* subject;
    std::optional<std::string> password;
    unsigned switches;
  } cases[] = {
      {"", std::nullopt, 0},
      {"   ", std::nullopt, 0},
      {"secret", "secret", 0},
      {"Secret -L", "Secret", kReplyLinked},
      {"s -list -h -Q -u -x -", "s",
       kReplyLinked | kReplyHelp | kReplyList | kReplyUnlinked},
      {"s list", "s", 0},
  };
  for (const Case& c : cases) {
    // Starts from zero because ParseSubject adds bits to what is there. In the long case "-list"
    // gives the linked areas, by its "l", and "-Q" the available ones.
    unsigned switches = 0;
    EXPECT_EQ(ParseSubject(c.subject, &switches), c.password) << c.subject;
    EXPECT_EQ(switches, c.switches) << c.subject;
  }
}

TEST(ShownText, ControlCharactersBecomeQuestionMarks) {
  // The length 11 is needed because the literal holds a NUL, which would end it early; 0xE4 lies
  // above 0x7F and passes unchanged.
  EXPECT_EQ(ShownText(std::string("a\x01\x1b[2J\x7f\n\0b\xe4", 11)),
            "a??[2J???b\xe4");
}

}  // namespace
}  // namespace zam
