/*
 * Checks how FilesBbs finds, removes, appends, completes and iterates the entries of a list, with
 * a fake host in place of the disk. A typical test writes the list as text, runs an operation
 * through a FilesBbs object, then compares the whole text or the fields returned. The fake host
 * can also inject sharing violations, failed renames and a full disk, and it counts sleeps, which
 * shows how often an operation waited. Tables of cases drive the removing, appending and
 * completing tests; completing is also tried on a write cut at any byte.
 */
#include "filebase/files_bbs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

constexpr char kDir[] = "C:\\AREA\\";
// FilesBbs itself names the list Files.Bbs, so the tests rely on the fake host ignoring letter
// case in paths.
constexpr char kList[] = "C:\\AREA\\files.bbs";

ContinuationStyle Off() { return {}; }
// With a blank marker the indentation alone makes a continuation line. Any other marker has to
// stand right after `indent` blanks: Indent(2, '|') takes "  | second" but not "| not part".
ContinuationStyle Indent(int indent, char marker = ' ') {
  return {indent, marker};
}

// FilesBbs is given no host, so the fixture puts its own fake in place for the length of a test.
// Every test gets a fresh fixture, and with it an empty disk and a sleep count of 0.
class FilesBbsTest : public ::testing::Test {
 protected:
  FilesBbsOptions Options(ContinuationStyle style = {}, size_t desc = 1024) {
    FilesBbsOptions options;
    options.continuation = style;
    options.desc_size = desc;
    return options;
  }
  std::string ListText() { return host_.ReadFile(kList).value_or("<none>"); }
  // rfind with position 0 can match only at the start of the call, so this is a prefix test. It
  // minds letter case, unlike the paths of the fake host.
  bool Called(std::string_view prefix) {
    return std::any_of(
        host_.calls().begin(), host_.calls().end(),
        [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
  }

  // The order of these members matters: the host is built before scoped_ points to it and is
  // destroyed after it.
  FakeHost host_;
  ScopedHost scoped_{&host_};
  // The comma drops the result of MakeDirs and stores true; the member exists just to create the
  // directory while the fixture is built.
  const bool made_ = (host_.MakeDirs(kDir), true);
};

// Removing entries: the list before and after, everything else kept byte
// for byte.
struct RemoveCase {
  // Also the suffix of the test's name, so it must be unique in the table and hold only letters,
  // digits or underscores.
  const char* name;
  std::string before;
  const char* remove;    // name removed ("" : none)
  const char* replaced;  // replaced name ("" : none)
  ContinuationStyle style;
  std::string after;
  bool name_found;
  bool replaced_found;
};

// Failure messages name the case, not its bytes.
void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to the plain fixture, so that TEST_F and TEST_P tests can
// share FilesBbsTest and its helpers.
class FilesBbsRemoveTest : public FilesBbsTest,
                           public ::testing::WithParamInterface<RemoveCase> {};

// Removes through FindEntry with its second argument true, and compares the whole list, so a
// changed line end or a lost comment shows up as well. The temporary must be gone in each case,
// whether or not an entry was found.
TEST_P(FilesBbsRemoveTest, KeepsEveryOtherLine) {
  const RemoveCase& c = GetParam();
  host_.WriteFile(kList, c.before);
  FilesBbs list(kDir, Options(c.style));
  const FindEntryResult r = list.FindEntry(c.remove, true, c.replaced);
  EXPECT_EQ(r.status, FilesBbsStatus::kOk);
  EXPECT_EQ(r.name_found, c.name_found);
  EXPECT_EQ(r.replaced_found, c.replaced_found);
  EXPECT_EQ(ListText(), c.after);
  EXPECT_FALSE(host_.Exists("C:\\AREA\\files.$$$"));
}

// The leading blank keeps this from being an entry. The 3001 characters check that a long line is
// copied whole, not cut or split.
const std::string kLongComment = " " + std::string(3000, 'c');

// What goes with an entry depends on the style. With Indent(31) the lines of 31 and 40 blanks and
// the empty line between them belong to A.ZIP and go, while "  short indent" ends the entry and
// stays. With Off() just the entry's own line goes, even if indented text follows. An empty name
// asks for nothing, so ReplacedGoesNameStays removes OLD.ZIP with its continuation line and
// reports name_found as false.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilesBbsRemoveTest,
    ::testing::Values(
        RemoveCase{"CaseInsensitiveCommentsKept",
                   "; comment\r\n\r\nfoo.zip  Old one\r\nBAR.ZIP  Bar\r\n"
                   " -- free text\r\n",
                   "FOO.ZIP", "", Off(),
                   "; comment\r\n\r\nBAR.ZIP  Bar\r\n -- free text\r\n", true,
                   false},
        RemoveCase{"MixedLineEndsAndUnterminatedLastLine",
                   "A.ZIP a\nB.ZIP b\r\nC.ZIP c\nD.ZIP d", "B.ZIP", "", Off(),
                   "A.ZIP a\nC.ZIP c\nD.ZIP d", true, false},
        RemoveCase{"StrayCarriageReturnsKept", "A.ZIP a\r\r\nB.ZIP b\rx\r\n",
                   "B.ZIP", "", Off(), "A.ZIP a\r\r\n", true, false},
        RemoveCase{
            "LongLinesKeptWhole",
            kLongComment + "\r\nA.ZIP a\r\nB.ZIP " + std::string(2000, 'b') +
                "\r\n",
            "A.ZIP", "", Off(),
            kLongComment + "\r\nB.ZIP " + std::string(2000, 'b') + "\r\n", true,
            false},
        RemoveCase{"WithoutMultiLineIndentedLinesStay",
                   "A.ZIP first\r\n    more about A\r\nB.ZIP b\r\n", "A.ZIP",
                   "", Off(), "    more about A\r\nB.ZIP b\r\n", true, false},
        RemoveCase{"BlankMarkerTakesIndentedAndBlankLines",
                   "A.ZIP first\r\n" + std::string(31, ' ') + "second\r\n" +
                       "\r\n" + std::string(40, ' ') + "third\r\n" +
                       "  short indent\r\nB.ZIP b\r\n",
                   "A.ZIP", "", Indent(31), "  short indent\r\nB.ZIP b\r\n",
                   true, false},
        RemoveCase{"MarkerAtColumnZero",
                   "A.ZIP first\r\n+second\r\n+ third\r\nB.ZIP b\r\n+bb\r\n",
                   "a.zip", "", Indent(0, '+'), "B.ZIP b\r\n+bb\r\n", true,
                   false},
        RemoveCase{"IndentedMarkerNeedsIndentation",
                   "A.ZIP first\r\n  | second\r\n| not part\r\n", "A.ZIP", "",
                   Indent(2, '|'), "| not part\r\n", true, false},
        RemoveCase{"ReplacedGoesNameStays",
                   "OLD.ZIP old\r\n+old 2\r\nNEW.ZIP new\r\n+new 2\r\n", "",
                   "old.zip", Indent(0, '+'), "NEW.ZIP new\r\n+new 2\r\n",
                   false, true},
        RemoveCase{"BothGo", "OLD.ZIP old\r\nX y\r\nNEW.ZIP new\r\n", "NEW.ZIP",
                   "OLD.ZIP", Off(), "X y\r\n", true, true},
        RemoveCase{"EveryEntryOfTheName",
                   "A.ZIP one\r\nB.ZIP b\r\na.zip two\r\n", "A.ZIP", "", Off(),
                   "B.ZIP b\r\n", true, false},
        RemoveCase{"NameMustMatchWhole", "A.ZIPX a\r\nA.ZI a\r\n", "A.ZIP", "",
                   Off(), "A.ZIPX a\r\nA.ZI a\r\n", false, false},
        RemoveCase{"TabEndsTheName", "A.ZIP\tdesc\r\nB b\r\n", "A.ZIP", "",
                   Off(), "B b\r\n", true, false},
        RemoveCase{"LoneDashIsNoEntry", "- \r\n-\r\nA a\r\n", "-", "", Off(),
                   "- \r\n-\r\nA a\r\n", false, false},
        RemoveCase{"NotFoundLeavesTheList", "A.ZIP a\r\n", "B.ZIP", "C.ZIP",
                   Off(), "A.ZIP a\r\n", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The first line gives flags and text: "/b/T" sets two flags in either letter case, the unknown
// "/x" is dropped, and the blanks after "First line" stay. In a continuation line the marker and
// one blank after it go, so "+ second" and "+third" both lose their prefix, and a lone "+" gives
// an empty line.
TEST_F(FilesBbsTest, ReturnsTheEntryFields) {
  host_.WriteFile(kList,
                  "A.ZIP  /b/T /x  First line  \r\n+ second\r\n+\r\n+third\r\n"
                  "B.ZIP\r\n");
  FilesBbs list(kDir, Options(Indent(0, '+')));
  FilesBbsEntry entry;
  FindEntryResult r = list.FindEntry("a.zip", false, "", &entry);
  ASSERT_EQ(r.status, FilesBbsStatus::kOk);
  EXPECT_TRUE(r.name_found);
  EXPECT_EQ(entry.flags, kEntryParsed | kEntryFlagT | kEntryFlagB);
  EXPECT_EQ(entry.description, "First line  \nsecond\n\nthird");
  EXPECT_EQ(entry.date, 0);
  // -1 stands for a list read without date columns. With a date style set, an entry lacking a
  // valid pair reads 0 instead, as the date column tests show.
  EXPECT_EQ(entry.size, -1);

  r = list.FindEntry("B.ZIP", false, "", &entry);
  EXPECT_TRUE(r.name_found);
  EXPECT_EQ(entry.flags, kEntryParsed);
  EXPECT_EQ(entry.description, "");

  // Not found: the outputs are cleared.
  r = list.FindEntry("C.ZIP", false, "", &entry);
  EXPECT_FALSE(r.name_found);
  // The lookup of B.ZIP left kEntryParsed here, so the 0 proves that a failed lookup resets the
  // entry.
  EXPECT_EQ(entry.flags, 0);
  EXPECT_EQ(entry.description, "");
}

// desc_size counts the terminator, and the line feeds that join lines take up room too. With 16,
// 15 characters are left: 10 of the first line, one line feed and "klmn".
TEST_F(FilesBbsTest, CutsTheDescriptionToItsBuffer) {
  host_.WriteFile(kList, "A.ZIP abcdefghij\r\n+klmnop\r\n+qrstuv\r\n");
  FilesBbsEntry entry;
  // 10 characters and the terminator: the first line fills it.
  FilesBbs small(kDir, Options(Indent(0, '+'), 11));
  ASSERT_TRUE(small.FindEntry("A.ZIP", false, "", &entry).name_found);
  EXPECT_EQ(entry.description, "abcdefghij");
  FilesBbs medium(kDir, Options(Indent(0, '+'), 16));
  ASSERT_TRUE(medium.FindEntry("A.ZIP", false, "", &entry).name_found);
  EXPECT_EQ(entry.description, "abcdefghij\nklmn");
  // A size of 2 gives no text at all, not the one character that size minus one would suggest. The
  // entry still counts as found.
  FilesBbs none(kDir, Options(Indent(0, '+'), 2));
  ASSERT_TRUE(none.FindEntry("A.ZIP", false, "", &entry).name_found);
  EXPECT_EQ(entry.description, "");
}

TEST_F(FilesBbsTest, LookingUpNeverWrites) {
  host_.WriteFile(kList, "A.ZIP a\r\n");
  // Forgets the calls made while setting up, so that the checks below see only those of the
  // lookups.
  host_.ClearCalls();
  FilesBbs list(kDir, Options());
  EXPECT_TRUE(list.FindEntry("A.ZIP", false, "").name_found);
  // Removing what is not there reads the list once and writes nothing.
  EXPECT_FALSE(list.FindEntry("B.ZIP", true, "C.ZIP").name_found);
  // A replaced name equal to the name is no replaced name.
  EXPECT_FALSE(list.FindEntry("A.ZIP", false, "a.zip").replaced_found);
  EXPECT_FALSE(Called("Rename"));
  // Called compares exactly, so this path has to be spelled as the call log spells it; with
  // another letter case the check would pass whatever happened.
  EXPECT_FALSE(Called("Open C:\\AREA\\Files.$$$"));
  EXPECT_EQ(ListText(), "A.ZIP a\r\n");
}

// Removal is asked for here, yet with no list there is nothing to rewrite: neither the list nor
// the temporary may come into being.
TEST_F(FilesBbsTest, MissingListIsNoListAndStaysMissing) {
  FilesBbs list(kDir, Options());
  EXPECT_EQ(list.FindEntry("A.ZIP", true, "B.ZIP").status,
            FilesBbsStatus::kNoList);
  EXPECT_FALSE(host_.Exists(kList));
  EXPECT_FALSE(host_.Exists("C:\\AREA\\Files.$$$"));
  FilesBbsEntry entry;
  // Iterating has no result of its own for a missing list. It gives kError and not kEnd, so a
  // caller can tell it from a list without entries.
  EXPECT_EQ(list.NextEntry(&entry), NextEntryResult::kError);
}

// A path that ends in a separator or a drive's colon is a directory and gets the list's name
// appended; anything else is taken as the list itself. "D:" gains no backslash, which would turn
// the drive's current directory into its root.
TEST_F(FilesBbsTest, PathNamesTheListInADirectory) {
  EXPECT_EQ(FilesBbs("C:\\AREA\\", Options()).path(), "C:\\AREA\\Files.Bbs");
  EXPECT_EQ(FilesBbs("/srv/area/", Options()).path(), "/srv/area/Files.Bbs");
  EXPECT_EQ(FilesBbs("D:", Options()).path(), "D:Files.Bbs");
  EXPECT_EQ(FilesBbs("C:\\AREA\\LIST.TXT", Options()).path(),
            "C:\\AREA\\LIST.TXT");
}

TEST_F(FilesBbsTest, WaitsForAListHeldByAnotherProgram) {
  host_.WriteFile(kList, "A.ZIP a\r\nB.ZIP b\r\n");
  // The first three opens fail and the fourth succeeds. With one sleep after each failure, the
  // count below is exactly 3.
  host_.FailOpen(kList, IoError::kSharingViolation, 3);
  FilesBbs list(kDir, Options());
  const FindEntryResult r = list.FindEntry("A.ZIP", true, "");
  EXPECT_EQ(r.status, FilesBbsStatus::kOk);
  EXPECT_EQ(host_.sleep_count(), 3);
  EXPECT_EQ(ListText(), "B.ZIP b\r\n");
}

// Twenty sleeps are the limit for one operation, not for the object: the append starts counting
// afresh, which takes the total from 20 to 40. The two report the same trouble differently, as
// kError and as kCannotOpen.
TEST_F(FilesBbsTest, GivesUpAfterTwentyRetries) {
  host_.WriteFile(kList, "A.ZIP a\r\n");
  host_.FailOpen(kList, IoError::kSharingViolation, FakeHost::kAlways);
  FilesBbs list(kDir, Options());
  EXPECT_EQ(list.FindEntry("A.ZIP", true, "").status, FilesBbsStatus::kError);
  EXPECT_EQ(host_.sleep_count(), 20);
  EXPECT_EQ(list.AppendEntry("B.ZIP", "b", 0, ""), AppendResult::kCannotOpen);
  EXPECT_EQ(host_.sleep_count(), 40);
}

TEST_F(FilesBbsTest, ARewriteWaitsForAnAppenderHoldingTheList) {
  // An upload processor appending under the list's lock: a rewrite made
  // meanwhile would rename its copy over the entry being appended.
  host_.WriteFile(kList, "A.ZIP a\r\nB.ZIP b\r\n");
  OpenOptions append;
  append.access = Access::kWrite;
  append.disposition = Disposition::kOpenAlways;
  // Others may still read the list while this handle is open. The removal is held off because it
  // asks for more than a plain shared read.
  append.share = Share::kDenyWrite;
  append.append = true;
  IoError error = IoError::kOk;
  std::unique_ptr<File> appender = host_.Open(kList, append, &error);
  ASSERT_NE(appender, nullptr);
  FilesBbs list(kDir, Options());
  EXPECT_EQ(list.FindEntry("A.ZIP", true, "").status, FilesBbsStatus::kError);
  EXPECT_EQ(host_.sleep_count(), 20);
  ASSERT_EQ(appender->Write("C.ZIP c\r\n", 9), IoError::kOk);
  // Closing the handle is what releases the list; the removal further down would run out of
  // retries again without it.
  appender.reset();
  EXPECT_EQ(ListText(), "A.ZIP a\r\nB.ZIP b\r\nC.ZIP c\r\n");
  // Once it is done, the rewrite goes ahead and keeps the new entry.
  EXPECT_EQ(list.FindEntry("A.ZIP", true, "").status, FilesBbsStatus::kOk);
  EXPECT_EQ(ListText(), "B.ZIP b\r\nC.ZIP c\r\n");
}

// The temporary is waited for in the same way as the list. The pattern matches only the
// temporary's name, so the list itself opens at once and both sleeps belong to the temporary.
TEST_F(FilesBbsTest, WaitsForTheTemporary) {
  host_.WriteFile(kList, "A.ZIP a\r\nB.ZIP b\r\n");
  host_.FailOpen("*.$$$", IoError::kSharingViolation, 2);
  FilesBbs list(kDir, Options());
  EXPECT_EQ(list.FindEntry("A.ZIP", true, "").status, FilesBbsStatus::kOk);
  EXPECT_EQ(host_.sleep_count(), 2);
  EXPECT_EQ(ListText(), "B.ZIP b\r\n");
}

// The list is replaced by a rename as the last step, so a failure before or at that point must
// leave the old text in place, byte for byte.
TEST_F(FilesBbsTest, FailedRewriteLeavesTheListAsItWas) {
  const std::string text = "A.ZIP a\r\n" + std::string(5000, 'x') + "\r\n";
  host_.WriteFile(kList, text);
  FilesBbs list(kDir, Options());

  // Fails one rename only. A retry would succeed and give kOk, so the expected kError also shows
  // that kIo, unlike a sharing violation, is not retried.
  host_.FailRename("*.$$$", IoError::kIo, 1);
  EXPECT_EQ(list.FindEntry("A.ZIP", true, "").status, FilesBbsStatus::kError);
  EXPECT_EQ(ListText(), text);

  // The injected rename failure is used up by now, so this error comes from writing the copy: its
  // 5002 bytes do not fit into 100.
  host_.SetDiskSpace(100);
  EXPECT_EQ(list.FindEntry("A.ZIP", true, "").status, FilesBbsStatus::kError);
  EXPECT_EQ(ListText(), text);
  // A half-written temporary has to be deleted too, or it would stay behind in the area.
  EXPECT_FALSE(host_.Exists("C:\\AREA\\Files.$$$"));
}

// A sharing violation at the rename is passing trouble, such as a reader that still has the list
// open, so it is retried with a sleep each time. Two failures give two sleeps, and the third
// rename goes through.
TEST_F(FilesBbsTest, RetriesAReplaceBlockedByAReader) {
  host_.WriteFile(kList, "A.ZIP a\r\nB.ZIP b\r\n");
  host_.FailRename("*.$$$", IoError::kSharingViolation, 2);
  FilesBbs list(kDir, Options());
  EXPECT_EQ(list.FindEntry("A.ZIP", true, "").status, FilesBbsStatus::kOk);
  EXPECT_EQ(ListText(), "B.ZIP b\r\n");
  EXPECT_EQ(host_.sleep_count(), 2);
}

// Appending: the list before, the entry, the list after.
struct AppendCase {
  const char* name;
  std::string before;  // "<none>": no list
  ContinuationStyle style;
  std::string file;
  std::string description;
  uint16_t flags;
  // Text put between the flags and the description, on the first line of the entry only.
  std::string desc_start;
  std::string after;
};

// Failure messages name the case, not its bytes.
void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }

class FilesBbsAppendTest : public FilesBbsTest,
                           public ::testing::WithParamInterface<AppendCase> {};

TEST_P(FilesBbsAppendTest, LaysOutTheEntry) {
  const AppendCase& c = GetParam();
  if (c.before != "<none>") host_.WriteFile(kList, c.before);
  FilesBbs list(kDir, Options(c.style));
  EXPECT_EQ(list.AppendEntry(c.file, c.description, c.flags, c.desc_start),
            AppendResult::kOk);
  EXPECT_EQ(ListText(), c.after);
}

// A name is padded to 12 columns and followed by one blank, so "A.ZIP" takes 8 blanks and the text
// starts at column 13, counted from 0. A longer name pushes the text along but keeps one blank.
// The line end follows the list, and an unterminated last line is ended first: "Y.ZIP y\r" needs
// only the LF. Flags are written as one word, "/tb", and kEntryParsed never shows in it.
// Continuation lines get the indent, at most 78, then a marker other than a blank and one blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilesBbsAppendTest,
    ::testing::Values(
        AppendCase{"NewListUsesCrLf", "<none>", Off(), "A.ZIP", "Text", 0, "",
                   "A.ZIP        Text\r\n"},
        AppendCase{"LongNameGetsOneBlank", "", Off(), "ABCDEFGH1234.ZIP",
                   "Text", 0, "", "ABCDEFGH1234.ZIP Text\r\n"},
        AppendCase{"ThirteenCharacterName", "", Off(), "ABCDEFGH1.ZIP", "T", 0,
                   "", "ABCDEFGH1.ZIP T\r\n"},
        AppendCase{"FlagsWordAndDescStart", "", Off(), "A.ZIP", "Text",
                   kEntryFlagB | kEntryFlagT | kEntryParsed, "[FSX] ",
                   "A.ZIP        /tb [FSX] Text\r\n"},
        AppendCase{"ControlCharactersBecomeBlanks", "", Off(), "A.ZIP",
                   "a\tb\rc\x1b", 0, "", "A.ZIP        a b c \r\n"},
        AppendCase{"KeepsCrLfOfTheList", "X.ZIP x\r\n", Off(), "A.ZIP", "a", 0,
                   "", "X.ZIP x\r\nA.ZIP        a\r\n"},
        AppendCase{"KeepsLfOfTheList", "X.ZIP x\nY.ZIP y\n", Off(), "A.ZIP",
                   "a", 0, "", "X.ZIP x\nY.ZIP y\nA.ZIP        a\n"},
        AppendCase{"EndsAnUnterminatedLastLine", "X.ZIP x\nY.ZIP y", Off(),
                   "A.ZIP", "a", 0, "", "X.ZIP x\nY.ZIP y\nA.ZIP        a\n"},
        AppendCase{"CompletesAHalfLineEnd", "X.ZIP x\r\nY.ZIP y\r", Off(),
                   "A.ZIP", "a", 0, "",
                   "X.ZIP x\r\nY.ZIP y\r\nA.ZIP        a\r\n"},
        AppendCase{
            "BlankMarkerIndent31", "", Indent(31), "A.ZIP", "first\nsecond", 0,
            "", "A.ZIP        first\r\n" + std::string(31, ' ') + "second\r\n"},
        AppendCase{"MarkerIndent0", "", Indent(0, '|'), "A.ZIP",
                   "first\nsecond\n\nlast", 0, "",
                   "A.ZIP        first\r\n| second\r\n| \r\n| last\r\n"},
        AppendCase{"IndentCappedAt78", "", Indent(90, '+'), "A.ZIP", "a\nb", 0,
                   "", "A.ZIP        a\r\n" + std::string(78, ' ') + "+ b\r\n"},
        AppendCase{"WithoutMultiLineLinesAreJoined", "", Off(), "A.ZIP",
                   "first\nsecond", 0, "", "A.ZIP        first second\r\n"},
        AppendCase{"EmptyDescription", "", Off(), "A.ZIP", "", 0, "",
                   "A.ZIP        \r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilesBbsTest, CutsAppendedLinesToTheLineSize) {
  FilesBbsOptions options = Options(Indent(4, '+'));
  // Two of the 40 are not available for text. A continuation line loses 6 more to "    + ", which
  // leaves 32 for text. What does not fit is dropped, not wrapped: 31 of the 50 d's are lost.
  options.line_size = 40;
  FilesBbs list(kDir, options);
  ASSERT_EQ(list.AppendEntry("A.ZIP",
                             std::string(50, 'd') + "\n" + std::string(50, 'e'),
                             kEntryFlagT, ">> "),
            AppendResult::kOk);
  // 38 characters per line: 13 for the name, "/t ", ">> " and 19 of text.
  EXPECT_EQ(ListText(), "A.ZIP        /t >> " + std::string(19, 'd') +
                            "\r\n    + " + std::string(32, 'e') + "\r\n");
}

// Writing and reading must agree on the continuation format, or a description would come back
// changed and a removal would leave lines behind. The empty third line is the delicate one, since
// it has to be read as part of the entry and not as its end.
TEST_F(FilesBbsTest, AppendedEntriesReadBack) {
  for (ContinuationStyle style :
       {Indent(31), Indent(0, '|'), Indent(2, '+'), Indent(1)}) {
    // Each style starts from an empty list, as lines written in another style would not be
    // recognized as continuations.
    host_.WriteFile(kList, "");
    FilesBbs list(kDir, Options(style));
    ASSERT_EQ(list.AppendEntry("A.ZIP", "one\ntwo\n\nfour", kEntryFlagB, ""),
              AppendResult::kOk);
    ASSERT_EQ(list.AppendEntry("B.ZIP", "b", 0, ""), AppendResult::kOk);
    FilesBbsEntry entry;
    ASSERT_TRUE(list.FindEntry("A.ZIP", false, "", &entry).name_found);
    EXPECT_EQ(entry.description, "one\ntwo\n\nfour") << style.indent;
    EXPECT_EQ(entry.flags, kEntryParsed | kEntryFlagB);
    ASSERT_TRUE(list.FindEntry("A.ZIP", true, "").name_found);
    // Compared as a whole text, so a continuation line of A.ZIP that was left behind would show up
    // before B.ZIP.
    EXPECT_EQ(ListText(), "B.ZIP        b\r\n") << style.indent;
  }
}

TEST_F(FilesBbsTest, FailedAppendIsReported) {
  host_.WriteFile(kList, "X.ZIP x\r\n");
  // The new line takes 16 bytes: 13 for the padded name, one for the text and two for the line
  // end. That does not fit into 5.
  host_.SetDiskSpace(5);
  FilesBbs list(kDir, Options());
  EXPECT_EQ(list.AppendEntry("A.ZIP", "a", 0, ""), AppendResult::kWriteFailed);
}

// Completing an entry a killed write cut short: the list before, whether
// the caller found an entry of the name, the list after. The entry is
// "F.ZIP" with the description "Text" (or "first", "second" as two lines
// with the continuation style "  + ").
struct CutCase {
  const char* name;
  std::string before;  // "<none>": no list
  bool multi_line;
  // What the caller knows from its own lookup: true when no entry of the name was found, so the
  // whole entry is to be added if no cut copy ends the list; false when one was found.
  bool append;
  std::string after;  // "<none>": still no list
  CutEntry cut;
};

// gtest finds this through the argument's namespace, so it has to stay beside CutCase; otherwise
// the parameter would be printed as raw bytes.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class FilesBbsCutEntryTest : public FilesBbsTest,
                             public ::testing::WithParamInterface<CutCase> {
 protected:
  // Takes its input as arguments and not from GetParam, because a TEST_F below uses this fixture
  // with no parameter set. The name, text and style must stay in step with kEntry and kTwoLines,
  // and with the AppendEntry call in that test.
  AppendResult Complete(bool multi_line, bool append, CutEntry* cut) {
    FilesBbs list(kDir, Options(multi_line ? Indent(2, '+') : Off()));
    return list.CompleteCutEntry("F.ZIP", multi_line ? "first\nsecond" : "Text",
                                 0, "", append, cut);
  }
};

TEST_P(FilesBbsCutEntryTest, CompletesOnlyACutCopyOfTheEntry) {
  const CutCase& c = GetParam();
  if (c.before != "<none>") host_.WriteFile(kList, c.before);
  CutEntry cut = CutEntry::kNone;
  EXPECT_EQ(Complete(c.multi_line, c.append, &cut), AppendResult::kOk);
  EXPECT_EQ(ListText(), c.after);
  EXPECT_EQ(cut, c.cut);
}

// The bytes AppendEntry writes for the arguments used in Complete. Completing must give exactly
// these, so a change of the layout has to be made here as well.
constexpr char kEntry[] = "F.ZIP        Text\r\n";
constexpr char kTwoLines[] = "F.ZIP        first\r\n  + second\r\n";

// A cut copy is an end of the list that begins a line and matches the start of the entry, byte for
// byte. "F.Z" qualifies; "F.ZAP" differs, "A.ZIP  aF.Z" does not begin a line, and "F.Z\r\n" has a
// line end where the entry goes on with "IP". A line end alone does not rule a cut out:
// "first\r\n" is a true start of the two-line entry. If there is no cut copy, `append` decides
// whether the entry is added or the list left alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilesBbsCutEntryTest,
    ::testing::Values(
        CutCase{"CutInTheName", "A.ZIP        a\r\nF.Z", false, true,
                std::string("A.ZIP        a\r\n") + kEntry,
                CutEntry::kCompleted},
        CutCase{"CutInTheDescription", "F.ZIP        Te", false, false, kEntry,
                CutEntry::kCompleted},
        CutCase{"CutInTheLineEnd", "F.ZIP        Text\r", false, false, kEntry,
                CutEntry::kCompleted},
        CutCase{"WholeButTheLineEnd", "F.ZIP        Text", false, false, kEntry,
                CutEntry::kCompleted},
        CutCase{"LfListGetsLf", "A.ZIP  a\nF.ZIP      ", false, false,
                "A.ZIP  a\nF.ZIP        Text\n", CutEntry::kCompleted},
        CutCase{"AfterACtrlZLine", "A.ZIP  a\r\n\x1a\r\nF.", false, true,
                std::string("A.ZIP  a\r\n\x1a\r\n") + kEntry,
                CutEntry::kCompleted},
        CutCase{"CutInAContinuationLine", "F.ZIP        first\r\n  + sec", true,
                false, kTwoLines, CutEntry::kCompleted},
        CutCase{"CutAtAnInnerLineEnd", "F.ZIP        first\r\n", true, false,
                kTwoLines, CutEntry::kCompleted},
        CutCase{"NotAStartOfTheEntry", "A.ZIP  a\r\nF.ZAP", false, true,
                std::string("A.ZIP  a\r\nF.ZAP\r\n") + kEntry, CutEntry::kNone},
        CutCase{"NotBeginningALine", "A.ZIP  aF.Z", false, true,
                std::string("A.ZIP  aF.Z\r\n") + kEntry, CutEntry::kNone},
        CutCase{"TerminatedLineIsNoCut", "F.Z\r\n", false, true,
                std::string("F.Z\r\n") + kEntry, CutEntry::kNone},
        CutCase{"HalfLineEndOfAnotherLine", "A.ZIP  a\r", false, true,
                std::string("A.ZIP  a\r\n") + kEntry, CutEntry::kNone},
        CutCase{"WholeEntryStaysAsItIs", std::string("A.ZIP  a\r\n") + kEntry,
                false, false, std::string("A.ZIP  a\r\n") + kEntry,
                CutEntry::kNone},
        CutCase{"FoundElsewhereStaysAsItIs", std::string(kEntry) + "A.ZIP  a",
                false, false, std::string(kEntry) + "A.ZIP  a",
                CutEntry::kNone},
        CutCase{"EmptyList", "", false, true, kEntry, CutEntry::kNone},
        CutCase{"MissingList", "<none>", false, true, kEntry, CutEntry::kNone},
        CutCase{"MissingListIsNotCreated", "<none>", false, false, "<none>",
                CutEntry::kNone}),
    [](const auto& info) { return std::string(info.param.name); });

// A write of the entry cut after any of its bytes, behind lists of every
// kind of end: completing gives the list as the whole write would have
// left it, whether the cut copy shows the name (found) or not.
TEST_F(FilesBbsCutEntryTest, CompletesAWriteCutAtAnyByte) {
  // The last two texts lack a line end, so AppendEntry writes one before the entry and a cut can
  // also fall inside that line end.
  for (const std::string before :
       {"", "A.ZIP        a\r\n", "A.ZIP  a\nB.ZIP  b\n", "; hand-made",
        "A.ZIP  a\r\n\x1a"}) {
    for (bool multi_line : {false, true}) {
      // The empty text stands for a missing list here, so the append creates it. The result is
      // ignored because the first round has nothing to remove.
      if (before.empty()) {
        (void)host_.Remove(kList);
      } else {
        host_.WriteFile(kList, before);
      }
      {
        FilesBbs list(kDir, Options(multi_line ? Indent(2, '+') : Off()));
        ASSERT_EQ(list.AppendEntry(
                      "F.ZIP", multi_line ? "first\nsecond" : "Text", 0, ""),
                  AppendResult::kOk);
      }
      const std::string whole = ListText();
      ASSERT_TRUE(whole.starts_with(before));
      // Lies beyond before.size() when a line end was added: "; hand-made" has 11 characters and
      // the entry starts at 13.
      const size_t entry_at = whole.find("F.ZIP");
      // Runs from nothing written up to one byte short of the whole; the complete entry is not a
      // cut.
      for (size_t cut = before.size(); cut < whole.size(); ++cut) {
        SCOPED_TRACE("\"" + before + "\" multi-line " +
                     std::to_string(multi_line) + ", cut after " +
                     std::to_string(cut - before.size()) + " bytes");
        host_.WriteFile(kList, whole.substr(0, cut));
        // The five characters of "F.ZIP" are all there, so a caller's lookup would find the entry
        // and pass append as false. With fewer it would ask for an append.
        const bool shows_name = cut >= entry_at + 5;
        CutEntry result = CutEntry::kNone;
        ASSERT_EQ(Complete(multi_line, !shows_name, &result),
                  AppendResult::kOk);
        EXPECT_EQ(ListText(), whole);
        // A cut copy needs at least one byte of the entry. A cut at or before entry_at leaves only
        // the old list or part of its added line end, and the entry is then appended as a new one.
        EXPECT_EQ(result,
                  cut > entry_at ? CutEntry::kCompleted : CutEntry::kNone);
      }
    }
  }
}

class FilesBbsDateColumnsTest : public FilesBbsTest {
 protected:
  FilesBbsOptions DateOptions() {
    FilesBbsOptions options = Options();
    options.date_style = DateStyle::kMonthDayYear;
    return options;
  }
  // Goes through the host's local time, as dates in a list are local days, so the expected values
  // hold whatever time zone the fake uses.
  int64_t Day(int year, int month, int day) {
    CivilTime c;
    c.year = year;
    c.month = month;
    c.day = day;
    return host_.FromLocalTime(c);
  }
};

// The pair counts only if both words are valid; otherwise neither is taken and the text keeps
// them. Month 13, a negative size and 4294967295 are refused, while 4294967294 is the largest size
// accepted. Quotes around the date are allowed, and flags are still read after the pair.
TEST_F(FilesBbsDateColumnsTest, ReadsSizeAndDateInEitherOrder) {
  host_.WriteFile(kList,
                  "FILE.ZIP 12345 03-15-96 /b Text\r\n"
                  "TWO.ZIP 03-15-96 12345 /b Text\r\n"
                  "BAD.ZIP 12345 13-15-96 Text\r\n"
                  "NEG.ZIP -5 03-15-96 Text\r\n"
                  "BIG.ZIP 4294967295 03-15-96 Text\r\n"
                  "MAX.ZIP 4294967294 \"03-15-96\" Text\r\n");
  FilesBbs list(kDir, DateOptions());
  FilesBbsEntry e;
  for (const char* name : {"FILE.ZIP", "TWO.ZIP"}) {
    ASSERT_TRUE(list.FindEntry(name, false, "", &e).name_found);
    EXPECT_EQ(e.size, 12345);
    EXPECT_EQ(e.date, Day(1996, 3, 15));
    EXPECT_EQ(e.flags, 0x21);
    EXPECT_EQ(e.description, "Text");
  }
  // Without a valid pair the words stay in the description.
  for (const char* name : {"BAD.ZIP", "NEG.ZIP", "BIG.ZIP"}) {
    ASSERT_TRUE(list.FindEntry(name, false, "", &e).name_found);
    EXPECT_EQ(e.size, 0) << name;
    EXPECT_EQ(e.date, 0) << name;
  }
  // `e` still holds BIG.ZIP, the last name of the loop, so the order of the names above matters.
  EXPECT_EQ(e.description, "4294967295 03-15-96 Text");
  ASSERT_TRUE(list.FindEntry("MAX.ZIP", false, "", &e).name_found);
  EXPECT_EQ(e.size, 4294967294);
  EXPECT_EQ(e.description, "Text");
}

TEST_F(FilesBbsDateColumnsTest, WritesSizeAndDate) {
  FilesBbs list(kDir, DateOptions());
  // The added 5000 stays within the same day and is lost in the list, which holds days only;
  // reading back gives the start of the day.
  ASSERT_EQ(list.AppendEntry("A.ZIP", "Text", kEntryFlagB, "",
                             Day(1996, 3, 15) + 5000, 12345),
            AppendResult::kOk);
  // A date of 0 means no date and is written as "(nodate)", which keeps the columns in place. The
  // size is right-aligned in 7 columns after the padded name, so 12345 gets two more blanks and 7
  // gets six.
  ASSERT_EQ(list.AppendEntry("B.ZIP", "Old", 0, "", 0, 7), AppendResult::kOk);
  EXPECT_EQ(ListText(),
            "A.ZIP          12345 03-15-96 /b Text\r\n"
            "B.ZIP              7 (nodate) Old\r\n");
  FilesBbsEntry e;
  ASSERT_TRUE(list.FindEntry("A.ZIP", false, "", &e).name_found);
  EXPECT_EQ(e.size, 12345);
  EXPECT_EQ(e.date, Day(1996, 3, 15));
}

// Lines that are empty, start with a blank or a tab, or hold a dash followed by a blank, a tab or
// the line end are passed over. "; header" is not: it comes out as an entry named ";". In the
// quoted line "/t" stays in the description, because flags count only before the text.
TEST_F(FilesBbsTest, IteratesTheEntries) {
  host_.WriteFile(kList,
                  "; header\r\n"
                  "\r\n"
                  "A.ZIP first\r\n"
                  "+more\r\n"
                  " indented free text\r\n"
                  "\tTabbed\r\n"
                  "- separator\r\n"
                  "-\r\n"
                  "-\tTAB\r\n"
                  "\"LONG NAME.ZIP\" quoted /t\r\n"
                  "B.ZIP");
  FilesBbsOptions options = Options(Indent(0, '+'));
  // Leaves room for 9 characters and the terminator, so "LONG NAME.ZIP" comes back as "LONG NAME".
  options.name_size = 10;
  FilesBbs list(kDir, options);
  std::vector<std::string> seen;
  FilesBbsEntry e;
  NextEntryResult r;
  while ((r = list.NextEntry(&e)) == NextEntryResult::kEntry) {
    seen.push_back(e.name + "|" + e.description);
  }
  // The loop stops at any result other than an entry, so this tells the end of the list from a
  // read error.
  EXPECT_EQ(r, NextEntryResult::kEnd);
  EXPECT_EQ(seen, (std::vector<std::string>{";|header", "A.ZIP|first\nmore",
                                            "LONG NAME|quoted /t", "B.ZIP|"}));
  // Restart reads from the top again.
  ASSERT_EQ(list.NextEntry(&e, true), NextEntryResult::kEntry);
  EXPECT_EQ(e.name, ";");
  // Without the restart argument, iteration goes on from where the restarted one stands.
  ASSERT_EQ(list.NextEntry(&e), NextEntryResult::kEntry);
  EXPECT_EQ(e.name, "A.ZIP");
}

}  // namespace
}  // namespace zam
