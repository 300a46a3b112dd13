// files.bbs lists written by other programs: read, one entry removed, and
// every other byte kept; on the real host, in a temporary directory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/wild_match.h"
#include "filebase/files_bbs.h"
#include "platform/host.h"
#include "support/node_tree.h"

namespace zam {
namespace {

// The bytes of `path` through the host; nullopt when it cannot be read.
std::optional<std::string> ReadHostFile(const std::string& path) {
  IoError error = IoError::kOk;
  std::unique_ptr<File> file = CurrentHost().Open(path, OpenOptions(), &error);
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  char buf[65536];
  size_t got = 0;
  while (file->Read(buf, sizeof(buf), &got) == IoError::kOk && got > 0) {
    bytes.append(buf, got);
  }
  return bytes;
}

// The lines of `bytes`, each with its line end.
std::vector<std::string> SplitKeepingEnds(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
    lines.push_back(bytes.substr(start, end - start));
    start = end;
  }
  return lines;
}

struct RealListCase {
  const char* dir;   // under realdata/filesbbs
  const char* name;  // entry removed (another letter case than written)
  int lines;         // lines the entry has
  ContinuationStyle style;
  bool crlf;  // the list's line ends
};

// Failure messages name the case, not its bytes.
void PrintTo(const RealListCase& c, std::ostream* os) {
  *os << c.dir << " without " << c.name;
}

class FilesBbsRealDataTest : public ::testing::TestWithParam<RealListCase> {
 protected:
  void SetUp() override {
    const char* shared = testing::SharedDir();
    if (shared == nullptr) GTEST_SKIP() << "no shared directory";
    std::optional<std::string> bytes =
        ReadHostFile(std::string(shared) + "/realdata/filesbbs/" +
                     GetParam().dir + "/FILES.BBS");
    if (!bytes) GTEST_SKIP() << "no list " << GetParam().dir;
    original_ = *bytes;
    tree_.Write("area/FILES.BBS", original_);
  }

  FilesBbsOptions Options() const {
    FilesBbsOptions options;
    options.continuation = GetParam().style;
    options.desc_size = 1024;
    return options;
  }
  std::string Dir() const { return tree_.Path("area") + "/"; }

  testing::NodeTree tree_;
  std::string original_;
};

TEST_P(FilesBbsRealDataTest, RemovesOneEntryAndKeepsEveryOtherByte) {
  const RealListCase& c = GetParam();
  std::vector<std::string> lines = SplitKeepingEnds(original_);
  size_t at = 0;
  const std::string name = c.name;
  while (at < lines.size() &&
         !(EqualsNoCase(lines[at].substr(0, name.size()), name) &&
           (lines[at][name.size()] == ' ' || lines[at][name.size()] == '\t' ||
            lines[at][name.size()] == '\r'))) {
    ++at;
  }
  ASSERT_LT(at, lines.size()) << "no entry " << name;
  lines.erase(lines.begin() + at, lines.begin() + at + c.lines);
  std::string expected;
  for (const std::string& line : lines) expected += line;

  FilesBbs list(Dir(), Options());
  FilesBbsEntry entry;
  const FindEntryResult r = list.FindEntry(c.name, true, "", &entry);
  ASSERT_EQ(r.status, FilesBbsStatus::kOk);
  EXPECT_TRUE(r.name_found);
  EXPECT_EQ(tree_.Read("area/FILES.BBS"), expected);
  // The list was replaced under its own name; no temporary is left.
  EXPECT_EQ(tree_.List("area"), std::vector<std::string>{"FILES.BBS"});

  // An appended entry follows the list's line ends.
  ASSERT_EQ(list.AppendEntry("NEW.ZIP", "A new file", 0, ""),
            AppendResult::kOk);
  EXPECT_EQ(tree_.Read("area/FILES.BBS"),
            expected + "NEW.ZIP      A new file" + (c.crlf ? "\r\n" : "\n"));
}

TEST_P(FilesBbsRealDataTest, IteratesEveryEntry) {
  const RealListCase& c = GetParam();
  size_t expected = 0;
  for (const std::string& line : SplitKeepingEnds(original_)) {
    const char first = line[0];
    if (first == ' ' || first == '\t' || first == '\r' || first == '\n' ||
        (c.style.marker != ' ' && first == c.style.marker) ||
        (first == '-' && (line[1] == ' ' || line[1] == '\t'))) {
      continue;
    }
    ++expected;
  }
  FilesBbs list(Dir(), Options());
  FilesBbsEntry entry;
  size_t count = 0;
  NextEntryResult r;
  while ((r = list.NextEntry(&entry)) == NextEntryResult::kEntry) ++count;
  EXPECT_EQ(r, NextEntryResult::kEnd);
  EXPECT_EQ(count, expected);
  EXPECT_EQ(tree_.Read("area/FILES.BBS"), original_);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FilesBbsRealDataTest,
    ::testing::Values(
        // Free text lines, starting with a blank, between entries.
        RealListCase{"batpwr1c_zip", "bathints.zip", 1, {}, true},
        // Continuation lines marked with '+' at column 0.
        RealListCase{"bfdsfbbs_zip", "4decomp.zip", 3, {0, '+'}, true},
        // Continuation lines indented by 33 blanks.
        RealListCase{"bfds-root", "4DECOMP.ZIP", 4, {33, ' '}, true},
        // The same list without MultiLineDesc: the entry is one line.
        RealListCase{"bfds-root", "4decomp1.zip", 1, {}, true},
        // Names padded to 13 columns, '!'-prefixed names.
        RealListCase{"dv386_3j_zip", "!readme", 1, {}, true},
        // LF line ends.
        RealListCase{"superhackerdocs", "8250.DOC", 1, {}, false}),
    [](const auto& info) {
      std::string name = std::string(info.param.dir) +
                         (info.param.style.enabled() ? "_multi" : "_single");
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace zam
