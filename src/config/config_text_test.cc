/*
 * Checks the configuration text functions, mostly with tables of inputs and expected results.
 * Tests that need files or directories put a FakeHost in place through a ScopedHost and work on
 * that. Where a faster path exists, the test runs it beside the plain one and compares the two:
 * ConfigLines against ReadLine with PrepareLine, and NextPlainToken against NextTokenInto.
 */
#include "config/config_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/fake_host.h"

namespace zam {
namespace {

// Covers both branches of PrepareLine, with and without a quote in the line. The unterminated
// quote keeps its ';' because the quoted part never closes.
TEST(ConfigTextPrepareLine, CommentsQuotesTabsAndTrailingBlanks) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Address 2:5020/1 ; main address", "Address 2:5020/1"},
      {"; a whole comment line", ""},
      {"From \"Zam; the robot\" ; remark", "From \"Zam; the robot\""},
      // A doubled quote inside quotes does not end the quoted text.
      {"Origin \"say \"\"hi;\"\" there\" ;x",
       "Origin \"say \"\"hi;\"\" there\""},
      {"Subj\tNew\tfiles\t\t", "Subj New files"},
      {"Tag \"unterminated ; still quoted",
       "Tag \"unterminated ; still quoted"},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    std::string line = c.in;
    PrepareLine(&line);
    EXPECT_EQ(line, c.out) << c.in;
  }
}

TEST(ConfigTextNextWord, SkipsBlanksAndIgnoresQuotes) {
  std::string_view pos = "  Address   2:5020/1  \"a b\"";
  EXPECT_EQ(NextWord(&pos), "Address");
  // The blanks after the word are gone already, so the position starts at the next word.
  EXPECT_EQ(pos, "2:5020/1  \"a b\"");
  EXPECT_EQ(NextWord(&pos), "2:5020/1");
  // Quotes mean nothing to a word, so the quoted pair comes back as two words with their quote
  // characters.
  EXPECT_EQ(NextWord(&pos), "\"a");
  EXPECT_EQ(NextWord(&pos), "b\"");
  EXPECT_EQ(NextWord(&pos), "");
  EXPECT_TRUE(pos.empty());
}

TEST(ConfigTextNextWord, LongWordIsCutAndSkippedWhole) {
  std::string text = std::string(300, 'x') + " next";
  std::string_view pos = text;
  EXPECT_EQ(NextWord(&pos).size(), kMaxWordLength);
  // The 45 characters beyond the cut must not turn up as a word of their own.
  EXPECT_EQ(NextWord(&pos), "next");
}

TEST(ConfigTextNextToken, QuotesAndOptions) {
  struct Case {
    const char* text;
    unsigned options;
    // Kept optional so that the table can tell an empty token that is allowed from no token at
    // all.
    std::optional<std::string> token;
    const char* rest;
    bool blanks;
  } cases[] = {
      {"plain rest", 0, "plain", "rest", false},
      {"\"two words\" rest", 0, "two words", "rest", true},
      {"a\"b c\"d rest", 0, "ab cd", "rest", true},
      {"\"say \"\"hi\"\"\" x", 0, "say \"hi\"", "x", true},
      {"\"\" rest", 0, std::nullopt, "rest", false},
      {"\"\" rest", kTokenEmptyAllowed, "", "rest", false},
      {"", 0, std::nullopt, "", false},
      {"", kTokenEmptyAllowed, "", "", false},
      {"C:\\IN rest", kTokenAddBackslash, "C:\\IN\\", "rest", false},
      {"C:\\IN\\ rest", kTokenAddBackslash, "C:\\IN\\", "rest", false},
      {"/srv/in rest", kTokenAddBackslash, "/srv/in/", "rest", false},
      {"C:\\OUT\\ rest", kTokenStripBackslash, "C:\\OUT", "rest", false},
      {"C:\\OUT rest", kTokenStripBackslash, "C:\\OUT", "rest", false},
      {"peek rest", kTokenPeek, "peek", "peek rest", false},
      {"\"unterminated to end", 0, "unterminated to end", "", true},
  };
  for (const Case& c : cases) {
    std::string_view pos = c.text;
    // Starts as the opposite of the expected value, so a call that never writes the flag fails the
    // test.
    bool blanks = !c.blanks;
    std::optional<std::string> token = NextToken(&pos, c.options, &blanks);
    EXPECT_EQ(token, c.token) << c.text;
    // Also checked for the rows without a token: `""` is consumed although it gives none, and only
    // the peek row keeps its whole text.
    EXPECT_EQ(pos, c.rest) << c.text;
    EXPECT_EQ(blanks, c.blanks) << c.text;
  }
}

TEST(ConfigTextNextToken, MakeDirectoryCreatesOrFails) {
  FakeHost host;
  ScopedHost scoped(&host);
  std::string_view pos = "C:\\ZAM\\HOLD\\NEW";
  // The token ends in a separator by the time the directory is made, and the directory must then
  // exist under its plain name.
  EXPECT_EQ(NextToken(&pos, kTokenAddBackslash | kTokenMakeDirectory),
            "C:\\ZAM\\HOLD\\NEW\\");
  EXPECT_TRUE(host.Exists("C:\\ZAM\\HOLD\\NEW"));

  // A file in the way: the directory cannot be made.
  host.WriteFile("C:\\BLOCK", "x");
  pos = "C:\\BLOCK\\SUB";
  // The path reads well as a token, so the missing result can only come from the failed directory.
  EXPECT_EQ(NextToken(&pos, kTokenAddBackslash | kTokenMakeDirectory),
            std::nullopt);
}

TEST(ConfigTextNextTokenStatic, CutsAt259) {
  std::string text(400, 'p');
  std::string_view pos = text;
  EXPECT_EQ(NextTokenStatic(&pos)->size(), kStaticTokenSize - 1);
  // A fresh view is needed because the call above consumed the first one to its end.
  std::string_view rest = text;
  EXPECT_EQ(RestOfLineStatic(&rest)->size(), kStaticTokenSize - 1);
}

// The quoted rows go through NextToken, which is why `""` gives none like a blank line, and why
// text behind the closing quote is not returned.
TEST(ConfigTextRestOfLine, TrimsOrTakesTheQuotedToken) {
  struct Case {
    const char* text;
    std::optional<std::string> rest;
  } cases[] = {
      {"  New files here  ", "New files here"},
      {"\"Quoted text\" and more", "Quoted text"},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"\"\"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::string_view pos = c.text;
    EXPECT_EQ(RestOfLine(&pos), c.rest) << c.text;
  }
}

TEST(ConfigTextReadDecimal, ScanfLike) {
  struct Case {
    const char* text;
    bool ok;
    // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit an int as a
    // literal.
    int32_t value;
    const char* rest;
  } cases[] = {
      {"  42 x", true, 42, " x"},
      {"-1", true, -1, ""},
      {"+7y", true, 7, "y"},
      {"x1", false, 0, "x1"},
      {"-", false, 0, "-"},
      {"99999999999999", true, 2147483647, ""},
      {"-99999999999999", true, -2147483647 - 1, ""},
  };
  for (const Case& c : cases) {
    std::string_view pos = c.text;
    int32_t value = 0;
    EXPECT_EQ(ReadDecimal(&pos, &value), c.ok) << c.text;
    // Failing rows have no meaningful value; for them only the result and the position count.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
    // A failed read must give back everything, including a sign already passed over, as the "-"
    // row shows.
    EXPECT_EQ(pos, c.rest) << c.text;
  }
}

TEST(ConfigTextLevelKeys, LevelAndKeyLetters) {
  // Both start at 1 so that the later zeros prove the function writes them even when the word
  // holds no number or no '/'.
  uint16_t level = 1;
  uint32_t keys = 1;
  ParseLevelKeys("100/18aX?z", &level, &keys);
  EXPECT_EQ(level, 100);
  // '1', '8', 'a' and 'X' give bits 0, 7, 8 and 31, while '?' and 'z' add nothing.
  EXPECT_EQ(keys, 0x01u | 0x80u | 0x100u | 0x80000000u);
  ParseLevelKeys("abc", &level, &keys);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(keys, 0u);
  ParseLevelKeys("70000", &level, &keys);  // the low 16 bits
  EXPECT_EQ(level, 70000 & 0xFFFF);
}

TEST(ConfigTextDaysOption, DaysAndBadLetters) {
  std::string bad;
  auto collect = [&bad](char c) { bad += c; };
  uint16_t days = 99;
  EXPECT_TRUE(ParseDaysOption("-014", &days, collect));
  EXPECT_EQ(days, 14);
  EXPECT_TRUE(ParseDaysOption("-0", &days, collect));
  // A lone '0' is a full number of days, so zero is stored and the call succeeds.
  EXPECT_EQ(days, 0);
  EXPECT_TRUE(bad.empty());
  // Set to a known value to show that an option without a number leaves the days alone.
  days = 5;
  EXPECT_FALSE(ParseDaysOption("-xy", &days, collect));
  EXPECT_EQ(days, 5);
  EXPECT_EQ(bad, "xy");
  // A bad letter does not stop the walk: 'q' goes to the callback and "03" is still read as 3.
  EXPECT_TRUE(ParseDaysOption("-q03", &days, collect));
  EXPECT_EQ(days, 3);
}

TEST(ConfigTextRedact, FileLinkPasswordsNeverShown) {
  EXPECT_EQ(RedactLine("FileLink 2:5020/2 Secret IH"),
            "FileLink 2:5020/2 ******** IH");
  // The quoted password holds a blank, so it is hidden whole only if it is read as a token and not
  // as a word.
  EXPECT_EQ(RedactLine("filelink 2:5020/2 \"Two words\" IH"),
            "filelink 2:5020/2 ******** IH");
  // With no password there is nothing to replace, and the line must not gain asterisks.
  EXPECT_EQ(RedactLine("FileLink 2:5020/2"), "FileLink 2:5020/2");
  EXPECT_EQ(RedactLine("\"FileLink\" 2:5020/2 Secret IH"),
            "\"FileLink\" 2:5020/2 ******** IH");
  EXPECT_EQ(RedactLine("FileArea TAG C:\\X\\ I 2"), "FileArea TAG C:\\X\\ I 2");
  // Only the token after the address is hidden; the second address and the '*' stay readable.
  EXPECT_EQ(RedactFileLinkArgs("2:5020/2 pw #2:5020/1 *"),
            "2:5020/2 ******** #2:5020/1 *");
}

TEST(ConfigTextReadLine, LongLinesAreCutAndTheirRestDropped) {
  FakeHost host;
  ScopedHost scoped(&host);
  // The first line is 89 characters over the limit of 511. The content mixes both kinds of line
  // end and closes without one, and that last line must still be returned.
  host.WriteFile("C:\\T.CFG",
                 std::string(600, 'a') + "\r\nsecond\nthird-no-newline");
  IoError error = IoError::kOk;
  LineReader reader(host.Open("C:\\T.CFG", OpenOptions{}, &error));
  std::string line;
  ASSERT_TRUE(ReadLine(&reader, kConfigLineSize, &line));
  EXPECT_EQ(line, std::string(kConfigLineSize - 1, 'a'));
  ASSERT_TRUE(ReadLine(&reader, kConfigLineSize, &line));
  EXPECT_EQ(line, "second");
  ASSERT_TRUE(ReadLine(&reader, kConfigLineSize, &line));
  EXPECT_EQ(line, "third-no-newline");
  EXPECT_FALSE(ReadLine(&reader, kConfigLineSize, &line));
}

// Text in front of a Ctrl-Z still counts as a line, but a Ctrl-Z at the start of a line adds none,
// and later lines are never returned.
TEST(ConfigTextReadLine, CtrlZEndsTheFile) {
  FakeHost host;
  ScopedHost scoped(&host);
  struct Case {
    const char* content;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\x1A\r\nthree\r\n", {"one", "two"}},
      {"one\r\n\x1A", {"one"}},
      {"one\r\n\x1A\r\nlost\r\n", {"one"}},
  };
  for (const Case& c : cases) {
    host.WriteFile("C:\\T.CFG", c.content);
    IoError error = IoError::kOk;
    LineReader reader(host.Open("C:\\T.CFG", OpenOptions{}, &error));
    std::vector<std::string> lines;
    std::string line;
    while (ReadLine(&reader, kConfigLineSize, &line)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.content;
  }
}

// ConfigLines gives what ReadLine and PrepareLine give, also where a line
// crosses the reader's buffer or the file ends at a Ctrl-Z.
TEST(ConfigTextConfigLines, SameLinesAsReadLineAndPrepareLine) {
  FakeHost host;
  ScopedHost scoped(&host);
  // At 609 characters this is over the cut at 511 and larger than every buffer below except the
  // last.
  const std::string long_line = "FileArea " + std::string(600, 'a');
  // The last entry is given its length of 19 because the NUL inside it would otherwise end the
  // string early.
  const std::vector<std::string> contents = {
      "",
      "Address 2:5020/1\r\nTicHold hold\\   \r\n\r\n   \nlast",
      "FileArea A p * 1 2 3 ; links\nFileArea\tB\tq\t*\t4\t\n",
      "Origin \"a ; b\"   \nFrom \"x\"\"y\"\n",
      "one\r\ntwo\x1A\r\nthree\r\n",
      "one\r\n\x1A\r\nlost\r\n",
      "\x1A",
      long_line + "\r\n" + long_line + "   \nend \r",
      std::string("nul\0inside  \nx\ry \r\n", 19),
  };
  for (const std::string& content : contents) {
    for (size_t buffer : {1, 7, 64, 8192}) {
      SCOPED_TRACE(testing::PrintToString(content) + " buffer " +
                   std::to_string(buffer));
      host.WriteFile("C:\\T.CFG", content);
      IoError error = IoError::kOk;
      std::vector<std::string> want;
      {
        // This reader lives in its own block, so it is gone before the file is opened again for
        // ConfigLines.
        LineReader reader(host.Open("C:\\T.CFG", OpenOptions{}, &error),
                          buffer);
        std::string line;
        while (ReadLine(&reader, kConfigLineSize, &line)) {
          PrepareLine(&line);
          want.push_back(line);
        }
      }
      LineReader reader(host.Open("C:\\T.CFG", OpenOptions{}, &error), buffer);
      ConfigLines lines(&reader, kConfigLineSize);
      std::vector<std::string> got;
      // Each view is valid only until the next call, so the loop copies it into `got` at once.
      std::string_view line;
      while (lines.Next(&line)) got.emplace_back(line);
      EXPECT_EQ(got, want);
    }
  }
}

TEST(ConfigTextNeedsPreparing, EveryCharacterThatChangesALine) {
  EXPECT_FALSE(NeedsPreparing(""));
  // Trailing blanks alone do not count, since ConfigLines removes them by shortening its view.
  EXPECT_FALSE(NeedsPreparing("FileArea A p * 1 2 3   "));
  // At every place of a line longer than one block of sixteen.
  for (char c : {'\t', '"', ';', '\x1A'}) {
    // With 47 characters, places 0 to 31 fall in the two full blocks, while 40 and 46 are seen
    // only by the overlapping last one.
    for (size_t at : {0, 1, 15, 16, 17, 31, 40, 46}) {
      std::string text(47, 'x');
      text[at] = c;
      EXPECT_TRUE(NeedsPreparing(text)) << int(c) << " at " << at;
      // These prefixes end right at the character and run from 1 to 47 long, so short texts and
      // exact blocks of sixteen are covered too.
      EXPECT_TRUE(NeedsPreparing(std::string_view(text).substr(0, at + 1)));
      // The character sits just in front of this view, so a scan that reached back too far would
      // wrongly find it.
      EXPECT_FALSE(NeedsPreparing(std::string_view(text).substr(at + 1)));
    }
  }
}

// NextPlainToken takes what NextTokenInto takes, or leaves quoted tokens
// to it.
TEST(ConfigTextNextPlainToken, SameAsNextTokenOrLeftForIt) {
  // Forty characters reach past two blocks of sixteen, so the scan must go on correctly from block
  // to block.
  const std::string long_word(40, 'w');
  const char* const texts[] = {
      "",       "   ",       "tag path",       "  tag\tpath ",
      "a\"b c", "\"a b\" c", "t\rx y",         "t\nx",
      "\rx",    "x\x01y z",  "\x80\xFF\xA0 z", "word\"",
  };
  std::vector<std::string> all(std::begin(texts), std::end(texts));
  all.push_back(long_word + " next");
  all.push_back(long_word + "\"q\"");
  // At 81 characters the line end at 40 lies in a third full block. The two shorter texts above
  // leave their stop at 40 to the loop over single characters.
  all.push_back(long_word + "\r" + long_word);
  for (const std::string& text : all) {
    SCOPED_TRACE(testing::PrintToString(text));
    std::string_view plain_pos = text;
    std::string_view plain;
    std::string_view token_pos = text;
    std::string token;
    const bool have_token = NextTokenInto(&token_pos, 0, &token);
    if (NextPlainToken(&plain_pos, &plain)) {
      EXPECT_EQ(plain, token);
      // Without options NextTokenInto returns false for an empty token, which the plain version
      // reports as an empty view.
      EXPECT_EQ(!plain.empty(), have_token);
      EXPECT_EQ(plain_pos, token_pos);
    } else {
      // A refusal must leave the position untouched, because the caller then reads the same token
      // with NextTokenInto.
      EXPECT_EQ(plain_pos, text);
      EXPECT_NE(text.find('"'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace zam
