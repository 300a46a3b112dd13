#include "filebase/files_bbs_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/wild_match.h"
#include "filebase/files_bbs.h"
#include "platform/host.h"
#include "platform/testing/fake_host.h"
#include "support/node_tree.h"

namespace zam {
namespace {

constexpr char kDir[] = "C:\\AREA\\";
constexpr char kList[] = "C:\\AREA\\files.bbs";

FilesBbsOptions Options(ContinuationStyle style, FilesBbsIndex* index) {
  FilesBbsOptions options;
  options.continuation = style;
  options.desc_size = 1024;
  options.index = index;
  return options;
}

// The names a lookup in `bytes` may be asked for: every line's first word
// as written, in other letters, with a CR behind it, cut short, and names
// the list does not hold.
std::vector<std::string> ProbeNames(const std::string& bytes) {
  std::set<std::string> names = {"",
                                 "-",
                                 "ABSENT.ZIP",
                                 "absent",
                                 std::string(1023, 'X'),
                                 std::string(1024, 'X')};
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    if (lf == std::string::npos) lf = bytes.size();
    std::string line = bytes.substr(start, lf - start);
    start = lf + 1;
    const std::string word = line.substr(0, line.find_first_of(" \t"));
    std::string lower = word;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    names.insert(word);
    names.insert(lower);
    if (!word.empty() && word.back() == '\r') {
      names.insert(word.substr(0, word.size() - 1));
    } else {
      names.insert(word + "\r");
    }
    if (word.size() > 1) names.insert(word.substr(0, word.size() - 1));
  }
  return {names.begin(), names.end()};
}

struct Outcome {
  FindEntryResult result;
  FilesBbsEntry entry;
  std::optional<std::string> list;  // the list after the lookup
};

void ExpectSame(const Outcome& plain, const Outcome& indexed,
                const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(plain.result.status, indexed.result.status);
  EXPECT_EQ(plain.result.name_found, indexed.result.name_found);
  EXPECT_EQ(plain.result.replaced_found, indexed.result.replaced_found);
  EXPECT_EQ(plain.entry.name, indexed.entry.name);
  EXPECT_EQ(plain.entry.description, indexed.entry.description);
  EXPECT_EQ(plain.entry.flags, indexed.entry.flags);
  EXPECT_EQ(plain.list, indexed.list);
}

class FilesBbsIndexTest : public ::testing::Test {
 protected:
  // FindEntry on the list `bytes`, with `index` (warmed by a first lookup
  // of another name, so that the answer comes from what it read) or
  // without.
  Outcome Find(const std::string& bytes, ContinuationStyle style,
               FilesBbsIndex* index, const std::string& name, bool remove,
               const std::string& replaced) {
    host_.WriteFile(kList, bytes);
    if (index != nullptr) {
      FilesBbs warm(kDir, Options(style, index));
      (void)warm.FindEntry("WARM.UP", false, "");
    }
    Outcome out;
    FilesBbs list(kDir, Options(style, index));
    out.result = list.FindEntry(name, remove, replaced, &out.entry);
    out.list = host_.ReadFile(kList);
    return out;
  }
  // Every probe name looked up, removed and replaced, with and without an
  // index: the same results and the same list afterwards.
  void CompareEveryProbe(const std::string& bytes, ContinuationStyle style,
                         const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      for (const bool remove : {false, true}) {
        FilesBbsIndex index;
        ExpectSame(Find(bytes, style, nullptr, name, remove, ""),
                   Find(bytes, style, &index, name, remove, ""),
                   "name '" + name + "'" + (remove ? " removed" : ""));
      }
      FilesBbsIndex index;
      ExpectSame(Find(bytes, style, nullptr, "ABSENT.ZIP", true, name),
                 Find(bytes, style, &index, "ABSENT.ZIP", true, name),
                 "replaced '" + name + "'");
    }
  }
  // The host's calls that opened the list.
  size_t ListOpens() const {
    return static_cast<size_t>(std::count_if(
        host_.calls().begin(), host_.calls().end(), [](const std::string& c) {
          return c.rfind("Open C:\\AREA\\", 0) == 0;
        }));
  }

  FakeHost host_;
  ScopedHost scoped_{&host_};
  const bool made_ = (host_.MakeDirs(kDir), true);
};

struct TrickyList {
  const char* name;
  std::string bytes;
  ContinuationStyle style;
};

void PrintTo(const TrickyList& c, std::ostream* os) { *os << c.name; }

class FilesBbsIndexTrickyTest
    : public FilesBbsIndexTest,
      public ::testing::WithParamInterface<TrickyList> {};

TEST_P(FilesBbsIndexTrickyTest, AnswersAsThePlainScan) {
  const TrickyList& c = GetParam();
  CompareEveryProbe(c.bytes, c.style, ProbeNames(c.bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FilesBbsIndexTrickyTest,
    ::testing::Values(
        TrickyList{
            "crlf_and_letter_case",
            "FOO.ZIP      A file\r\nbar.zip\tTabbed\r\nFoo.Zip  Twice\r\n",
            {}},
        TrickyList{"lf_only", "ONE.ZIP  one\nTWO.ZIP  two\n", {}},
        TrickyList{"no_final_line_end", "ONE.ZIP  one\r\nLAST.ZIP", {}},
        TrickyList{
            "no_final_line_end_after_cr", "ONE.ZIP  one\r\nLAST.ZIP\r", {}},
        TrickyList{"ctrl_z", "ONE.ZIP  one\r\nTWO.ZIP\x1a\r\n\x1a", {}},
        TrickyList{"comments_and_separators",
                   " indented NOT.ZIP\r\n-\r\n- SEP.ZIP\r\n-\tTAB.ZIP\r\n"
                   "--- dashes\r\n\r\nREAL.ZIP  real\r\n",
                   {}},
        TrickyList{"marked_continuations",
                   "A.ZIP  first\r\n+B.ZIP in the description\r\n"
                   "+ more\r\nB.ZIP  real\r\n  +C.ZIP indented\r\n",
                   {0, '+'}},
        TrickyList{"indented_continuations",
                   "A.ZIP  first\r\n  B.ZIP continued\r\n\r\nB.ZIP  real\r\n",
                   {2, ' '}},
        TrickyList{"cr_and_quotes_inside_lines",
                   "A.ZIP\rB  a CR inside\r\n\"Q R.ZIP\" quoted\r\n"
                   "\x8e\x84.ZIP  eight-bit\r\n",
                   {}},
        TrickyList{"lines_longer_than_parsed",
                   std::string(1030, 'X') + " desc\r\n" +
                       std::string(1022, 'Y') + "\tZ\r\n",
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Lists other programs wrote: a sample of their names (every line's first
// word would be too slow beside the plain scan) and the index's answer for
// every one of them.
TEST_F(FilesBbsIndexTest, AnswersAsThePlainScanOnRealLists) {
  const char* shared = testing::SharedDir();
  if (shared == nullptr) GTEST_SKIP() << "no shared directory";
  struct RealList {
    const char* dir;
    ContinuationStyle style;
  } lists[] = {{"batpwr1c_zip", {}},     {"bfdsfbbs_zip", {0, '+'}},
               {"bfds-root", {33, ' '}}, {"bfds-root", {}},
               {"dv386_3j_zip", {}},     {"superhackerdocs", {}}};
  for (const RealList& real : lists) {
    SCOPED_TRACE(real.dir);
    std::string bytes;
    {
      ScopedHost real_host(nullptr);
      IoError error = IoError::kOk;
      std::unique_ptr<File> file = CurrentHost().Open(
          std::string(shared) + "/realdata/filesbbs/" + real.dir + "/FILES.BBS",
          OpenOptions(), &error);
      ASSERT_NE(file, nullptr);
      char buf[65536];
      size_t got = 0;
      while (file->Read(buf, sizeof buf, &got) == IoError::kOk && got > 0) {
        bytes.append(buf, got);
      }
    }
    const std::vector<std::string> names = ProbeNames(bytes);
    std::vector<std::string> sample;
    for (size_t i = 0; i < names.size(); i += 97) sample.push_back(names[i]);
    CompareEveryProbe(bytes, real.style, sample);

    // No name the list holds is ever answered as absent.
    host_.WriteFile(kList, bytes);
    FilesBbsIndex index;
    FilesBbs list(kDir, Options(real.style, nullptr));
    FilesBbsEntry entry;
    size_t entries = 0;
    while (list.NextEntry(&entry) == NextEntryResult::kEntry) {
      if (entry.name.find_first_of(" \t\"") != std::string::npos) continue;
      ++entries;
      EXPECT_EQ(index.Lookup(kList, entry.name, "", 1024),
                FilesBbsIndex::Answer::kMaybe)
          << entry.name;
    }
    EXPECT_GT(entries, 0u);
  }
}

// Another program changes the list after the index has read it, within the
// same second: the next lookup must see the change, remove what it should
// and keep the other program's lines.
struct OtherWriter {
  const char* name;
  std::function<void(FakeHost&)> change;
  const char* look_for;  // removed by the lookup
  FilesBbsStatus status;
  bool found;
  std::optional<std::string> after;  // the list after the lookup
};

void PrintTo(const OtherWriter& c, std::ostream* os) { *os << c.name; }

class FilesBbsIndexOtherWriterTest
    : public FilesBbsIndexTest,
      public ::testing::WithParamInterface<OtherWriter> {};

constexpr char kBefore[] = "OLD.ZIP      old\r\nKEEP.ZIP     kept\r\n";

TEST_P(FilesBbsIndexOtherWriterTest, SeesTheChange) {
  const OtherWriter& c = GetParam();
  host_.SetNow(1700000000);
  host_.WriteFile(kList, kBefore);
  FilesBbsIndex index;
  FilesBbs first(kDir, Options({}, &index));
  ASSERT_FALSE(first.FindEntry("WARM.UP", false, "").name_found);
  ASSERT_EQ(index.lists(), 1u);

  c.change(host_);
  FilesBbs again(kDir, Options({}, &index));
  const FindEntryResult r = again.FindEntry(c.look_for, true, "");
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.name_found, c.found);
  EXPECT_EQ(host_.ReadFile(kList), c.after);
}

// Another program's rewrite: a new file renamed over the list.
void RenameOver(FakeHost& host, const std::string& bytes) {
  host.WriteFile("C:\\AREA\\files.tmp", bytes);
  ASSERT_EQ(host.Rename("C:\\AREA\\files.tmp", kList, true), IoError::kOk);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FilesBbsIndexOtherWriterTest,
    ::testing::Values(
        OtherWriter{"appended",
                    [](FakeHost& h) {
                      h.WriteFile(kList, std::string(kBefore) +
                                             "NEW.ZIP      theirs\r\n");
                    },
                    "NEW.ZIP", FilesBbsStatus::kOk, true, std::string(kBefore)},
        // Same size and second: told apart by the file.
        OtherWriter{"rewritten_by_rename_to_the_same_size",
                    [](FakeHost& h) {
                      RenameOver(h,
                                 "NEW.ZIP      old\r\nKEEP.ZIP     kept\r\n");
                    },
                    "NEW.ZIP", FilesBbsStatus::kOk, true,
                    std::string("KEEP.ZIP     kept\r\n")},
        // Same size and file: told apart by the time.
        OtherWriter{"edited_in_place_a_second_later",
                    [](FakeHost& h) {
                      h.SetNow(1700000001);
                      h.WriteFile(kList,
                                  "NEW.ZIP      old\r\nKEEP.ZIP     kept\r\n");
                    },
                    "new.zip", FilesBbsStatus::kOk, true,
                    std::string("KEEP.ZIP     kept\r\n")},
        OtherWriter{
            "deleted",
            [](FakeHost& h) { ASSERT_EQ(h.Remove(kList), IoError::kOk); },
            "OLD.ZIP", FilesBbsStatus::kNoList, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Our own appends are followed without reading the list again, also when
// they make it; another program's append between two of ours is not lost.
TEST_F(FilesBbsIndexTest, FollowsOurAppendsAndSeesOneInBetween) {
  host_.SetNow(1700000000);
  FilesBbsIndex index;
  auto list = [&] { return FilesBbs(kDir, Options({}, &index)); };
  EXPECT_EQ(list().FindEntry("A.ZIP", true, "").status,
            FilesBbsStatus::kNoList);
  ASSERT_EQ(list().AppendEntry("A.ZIP", "first", 0, ""), AppendResult::kOk);
  ASSERT_EQ(list().AppendEntry("B.ZIP", "second", 0, ""), AppendResult::kOk);
  host_.ClearCalls();
  EXPECT_FALSE(list().FindEntry("C.ZIP", true, "").name_found);
  EXPECT_EQ(ListOpens(), 0u) << "a miss read the list";

  // Another program appends, then we do: our append must not take the
  // list for the one the index read.
  host_.WriteFile(kList, *host_.ReadFile(kList) + "THEIRS.ZIP   theirs\r\n");
  ASSERT_EQ(list().AppendEntry("D.ZIP", "fourth", 0, ""), AppendResult::kOk);
  EXPECT_TRUE(list().FindEntry("theirs.zip", true, "").name_found);
  EXPECT_TRUE(list().FindEntry("B.ZIP", true, "").name_found);
  EXPECT_EQ(host_.ReadFile(kList),
            "A.ZIP        first\r\nD.ZIP        fourth\r\n");
  // After our rewrite the index reads the list again, and follows on.
  EXPECT_TRUE(list().FindEntry("D.ZIP", false, "").name_found);
  ASSERT_EQ(list().AppendEntry("E.ZIP", "fifth", 0, ""), AppendResult::kOk);
  host_.ClearCalls();
  EXPECT_FALSE(list().FindEntry("F.ZIP", true, "").name_found);
  EXPECT_EQ(ListOpens(), 0u);
  EXPECT_TRUE(list().FindEntry("e.zip", true, "").name_found);
  EXPECT_EQ(host_.ReadFile(kList),
            "A.ZIP        first\r\nD.ZIP        fourth\r\n");
}

// Appends that end another line, continuation lines of ours, and names
// whose first word is not the whole name: every lookup afterwards answers
// as the plain scan.
TEST_F(FilesBbsIndexTest, AfterOurAppendsAnswersAsThePlainScan) {
  const std::string long_name(1100, 'X');
  struct Case {
    const char* name;
    std::string list;
    ContinuationStyle style;
    const char* appended;
    const char* description;
  } cases[] = {
      {"last line without its end",
       "ONE.ZIP  one\r\nLAST.ZIP",
       {},
       "N.ZIP",
       "new"},
      {"last line ending in a CR",
       "ONE.ZIP  one\r\nLAST.ZIP\r",
       {},
       "N.ZIP",
       "new"},
      {"continuation lines at column 0",
       "ONE.ZIP  one\r\n",
       {0, ' '},
       "N.ZIP",
       "new\nCONT.ZIP"},
      {"marked continuation lines",
       "ONE.ZIP  one\n",
       {0, '+'},
       "N.ZIP",
       "new\n+X.ZIP"},
      {"a name with a blank", "ONE.ZIP  one\r\n", {}, "TWO PART.ZIP", "new"},
      {"a name longer than a parsed line",
       "ONE.ZIP  one\r\n",
       {},
       long_name.c_str(),
       "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.WriteFile(kList, c.list);
    FilesBbsIndex index;
    FilesBbs warm(kDir, Options(c.style, &index));
    (void)warm.FindEntry("WARM.UP", false, "");
    FilesBbs append(kDir, Options(c.style, &index));
    ASSERT_EQ(append.AppendEntry(c.appended, c.description, 0, ""),
              AppendResult::kOk);
    const std::string after = *host_.ReadFile(kList);
    for (const std::string& name : ProbeNames(after)) {
      host_.WriteFile(kList, after);
      FilesBbs plain(kDir, Options(c.style, nullptr));
      const FindEntryResult want = plain.FindEntry(name, false, "");
      // The index must still be the one of our append: nothing rewrote
      // the list, and the lookups only read it.
      FilesBbs indexed(kDir, Options(c.style, &index));
      const FindEntryResult got = indexed.FindEntry(name, false, "");
      EXPECT_EQ(got.name_found, want.name_found) << "'" << name << "'";
      EXPECT_EQ(got.status, want.status) << "'" << name << "'";
    }
  }
}

// Our next append takes the line end our last one left only while the
// list is still as it left it: after another program's change it looks at
// the list's end again.
TEST_F(FilesBbsIndexTest, AnAppendEndsLinesAsTheListDoesAfterOthersChangeIt) {
  struct Case {
    const char* name;
    std::function<void(FakeHost&)> change;
    const char* after;
  } cases[] = {
      {"nothing in between", [](FakeHost&) {},
       "A.ZIP        first\r\nB.ZIP        second\r\n"},
      {"their line without its end",
       [](FakeHost& h) {
         h.WriteFile(kList, *h.ReadFile(kList) + "THEIRS.ZIP   theirs");
       },
       "A.ZIP        first\r\nTHEIRS.ZIP   theirs\r\n"
       "B.ZIP        second\r\n"},
      // Same size and second: told apart by the file.
      {"rewritten with LF line ends by a rename",
       [](FakeHost& h) { RenameOver(h, "A.ZIP        first!\n"); },
       "A.ZIP        first!\nB.ZIP        second\n"},
      // Same size and file: told apart by the time.
      {"edited in place a second later",
       [](FakeHost& h) {
         h.SetNow(1700000001);
         h.WriteFile(kList, "A.ZIP        first!\n");
       },
       "A.ZIP        first!\nB.ZIP        second\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.SetNow(1700000000);
    (void)host_.Remove(kList);
    FilesBbsIndex index;
    auto list = [&] { return FilesBbs(kDir, Options({}, &index)); };
    ASSERT_EQ(list().FindEntry("A.ZIP", true, "").status,
              FilesBbsStatus::kNoList);
    ASSERT_EQ(list().AppendEntry("A.ZIP", "first", 0, ""), AppendResult::kOk);
    ASSERT_EQ(host_.ReadFile(kList), "A.ZIP        first\r\n");
    c.change(host_);
    ASSERT_EQ(list().AppendEntry("B.ZIP", "second", 0, ""), AppendResult::kOk);
    EXPECT_EQ(host_.ReadFile(kList), c.after);
  }
}

// Past the limit of words the lists used longest ago are dropped, and a
// list over it alone is not kept; the answers stay right.
TEST_F(FilesBbsIndexTest, KeepsNoMoreWordsThanItsLimit) {
  host_.WriteFile("C:\\A\\files.bbs", "A1.ZIP x\r\nA2.ZIP x\r\nA3.ZIP x\r\n");
  host_.WriteFile("C:\\B\\files.bbs", "B1.ZIP x\r\nB2.ZIP x\r\n");
  host_.WriteFile(
      "C:\\C\\files.bbs",
      "C1.ZIP x\r\nC2.ZIP x\r\nC3.ZIP x\r\nC4.ZIP x\r\nC5.ZIP x\r\n");
  FilesBbsIndex index(4);
  auto found = [&](const char* dir, const char* name) {
    FilesBbs list(dir, Options({}, &index));
    return list.FindEntry(name, false, "").name_found;
  };
  EXPECT_TRUE(found("C:\\A\\", "a2.zip"));
  EXPECT_EQ(index.words(), 3u);
  EXPECT_TRUE(found("C:\\B\\", "B1.ZIP"));
  EXPECT_EQ(index.lists(), 1u);  // A went
  EXPECT_LE(index.words(), 4u);
  EXPECT_TRUE(found("C:\\C\\", "C5.ZIP"));
  EXPECT_FALSE(found("C:\\C\\", "A1.ZIP"));
  EXPECT_EQ(index.lists(), 0u);  // C alone is over the limit
  EXPECT_TRUE(found("C:\\A\\", "A3.ZIP"));
  EXPECT_FALSE(found("C:\\A\\", "B1.ZIP"));
  EXPECT_EQ(index.lists(), 1u);
}

}  // namespace
}  // namespace zam
