// Hatching as the sysop does it: local files, one run of zam HATCH, MATCH
// or CATCH, and the exit code, log lines, area directory, files.bbs, TICs,
// flow files and announcements it leaves. File_Id.Diz comes out of real
// archives through the real archivers (unzip, arj, lhasa, 7z).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <strings.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "msg/testing/stored_messages.h"
#include "msgapi/area_type.h"
#include "support/node_tree.h"

namespace zam::testing {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// Our node 2:5020/1; links 2 (normal) and 3 (hold) get TEST.
constexpr char kGlobals[] =
    "Address 2:5020/1\n"
    "OutBound outbound\n"
    "TicHold tichold\n"
    "NetFile inbound\n"
    "MsgSize 8192\n";
// Kept apart from kGlobals so that Configure can put extra keywords between the two. The third
// word of each FileLink line, Two or Three, comes back as the Pw line of that link's TIC.
constexpr char kAnnounceAndAreas[] =
    "FromNode 2:5020/1\n"
    "AreaTag ANNOUNCE mail/announce -$\n"
    "Subj New files\n"
    "Announce TEST\n"
    "FileLink 2:5020/2 Two *\n"
    "FileLink 2:5020/3 Three *H\n"
    "FileArea TEST areas/test * 2 3\n";

// 16 bytes with the CR and LF; the log line expected as "new.zip 16" depends on this length.
constexpr char kData[] = "new file bytes\r\n";

// Asks the shell, whose `command -v` exits with 0 when it can resolve the name. The name goes into
// the command unquoted, so pass plain program names.
bool HaveProgram(const char* name) {
  const std::string command =
      std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// An lha archive (level-0 headers, stored members) of `members`: lhasa
// only extracts, so the test writes the bytes itself.
std::string LhaArchive(
    const std::vector<std::pair<std::string, std::string>>& members) {
  // Bitwise CRC-16, low bit first, starting from 0. Reading the bytes as unsigned char matters: a
  // negative char would be sign-extended and flip the high bits of crc.
  auto crc16 = [](std::string_view data) {
    unsigned crc = 0;
    for (unsigned char b : data) {
      crc ^= b;
      for (int i = 0; i < 8; ++i)
        crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
  };
  // Appends the low `bytes` bytes of v, lowest first: 16 in four bytes becomes 10 00 00 00 in hex.
  auto le = [](std::string* out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
      out->push_back(static_cast<char>(v >> (8 * i)));
  };
  std::string out;
  for (const auto& [name, data] : members) {
    // The header is built without its two leading bytes, since both the size and the checksum put
    // there are taken over what follows them.
    std::string body = "-lh0-";
    // Packed size, then original size; they are equal because members are stored as they are.
    le(&body, static_cast<uint32_t>(data.size()), 4);
    le(&body, static_cast<uint32_t>(data.size()), 4);
    le(&body, 0, 2);       // time
    le(&body, 0x5a21, 2);  // date
    body += '\x20';        // attribute
    // Appended as a char: the string literal "\0" would count as empty and add nothing.
    body += '\0';          // level 0
    // The whole body must fit the one-byte header size. It is 22 bytes plus the name, so 33 for
    // FILE_ID.DIZ, and a name may have at most 233 characters.
    body += static_cast<char>(name.size());
    body += name;
    // The CRC is taken over the member's data, not the header, and is the last header field.
    le(&body, crc16(data), 2);
    // Sum of the header bytes modulo 256. Unsigned char again, so that bytes from 0x80 up add
    // their real value.
    unsigned sum = 0;
    for (unsigned char c : body) sum += c;
    out += static_cast<char>(body.size());
    out += static_cast<char>(sum & 0xFF);
    out += body;
    out += data;
  }
  // A header size of zero marks the end of the archive.
  out += '\0';
  return out;
}

// Each test gets a node tree of its own. A test writes its input files, calls Hatch, then reads
// what the run left through the helpers below; LogTexts shows the log as of the latest Hatch.
class HatchE2eTest : public ::testing::Test {
 protected:
  // Fresh calls this again on the new tree, so whatever each case needs from the start belongs
  // here.
  void SetUp() override {
    Configure("");
    for (const char* dir : {"inbound", "outbound", "tichold", "areas/test",
                            "mail", "new", "tmp"}) {
      tree().MakeDir(dir);
    }
  }
  // Writes zam.cfg anew, dropping what an earlier call added. `extra` lands between the globals
  // and the announce section and must end its own last line with a newline.
  void Configure(std::string_view extra) {
    tree().Write("zam.cfg", std::string(kGlobals) + std::string(extra) +
                                kAnnounceAndAreas);
  }
  // Runs zam in the tree with `input` as its standard input. Options such as -k or -d must come
  // first in `args`, ahead of the command word. TMPDIR points into the tree so that a test can
  // check what stays behind in tmp.
  ZamRun Hatch(std::vector<std::string> args, std::string_view input = {}) {
    args.insert(args.begin(), "-lzam.log");
    ZamRun run = tree().Run(args, {{"TMPDIR", tree().Path("tmp")}}, input);
    // Loaded afresh after each run; a test that starts zam some other way has to do this itself.
    log_ = tree().LogLines("zam.log");
    return run;
  }
  // Splits at LF and drops one CR before it, so expectations hold for either line ending. Empty
  // lines are kept, but a final newline adds none: "a\r\n\nb" gives "a", "" and "b".
  std::vector<std::string> Lines(std::string_view rel) const {
    std::vector<std::string> out;
    std::string text = tree().Read(rel);
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      // A last line without a newline still counts; pos then becomes size + 1 and ends the loop.
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line);
      pos = end + 1;
    }
    return out;
  }
  // The flow file's lines with the tree's root cut off ("^tichold/...",
  // the host's separators).
  std::vector<std::string> Flow(std::string_view rel) const {
    const std::string root = tree().HostPath("");
    std::vector<std::string> out;
    for (std::string line : Lines(rel)) {
      // Searched for anywhere in the line, because a TIC's path has a '^' in front of it.
      const size_t at = line.find(root);
      if (at != std::string::npos) line.erase(at, root.size());
      out.push_back(line);
    }
    return out;
  }
  // The lines of the TIC the flow file attaches, Path lines without their
  // time.
  std::vector<std::string> TicOf(std::string_view flow) const {
    // Takes the first line that starts with '^', so with several files hatched this is the first
    // file's TIC. Without such a line the result is empty, which a negative check would pass
    // unnoticed.
    for (const std::string& line : Flow(flow)) {
      if (!line.empty() && line[0] == '^') {
        std::vector<std::string> tic = Lines(line.substr(1));
        // Position 5 is just past "Path ", so the cut falls at the blank after the address. With
        // no further blank the line stays whole.
        for (std::string& l : tic)
          if (l.rfind("Path ", 0) == 0) l = l.substr(0, l.find(' ', 5));
        return tic;
      }
    }
    return {};
  }
  // Puts the level character before the text, so one string such as "!Tag missing !" checks both.
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> out;
    for (const LogLine& l : log_)
      out.push_back(std::string(1, l.level) + l.text);
    return out;
  }
  // The area's files.bbs, whatever the letter case of its name.
  std::string AreaList() const {
    // An absent list and an empty one both give "".
    for (const std::string& name : tree().List("areas/test"))
      if (strcasecmp(name.c_str(), "files.bbs") == 0)
        return tree().Read("areas/test/" + name);
    return "";
  }
  std::vector<StoredMessage> Announcements() const {
    return ReadStoredMessages(tree().Path("mail/announce"), kAreaTypeSquish);
  }

  // A new empty tree, set up again (one per case of a table).
  void Fresh() {
    // Destroys the old tree and builds another in its place; paths taken from the old one no
    // longer apply. SetUp is virtual, so a derived fixture's own configuration is set up again
    // too.
    node_.emplace();
    SetUp();
  }
  NodeTree& tree() { return *node_; }
  const NodeTree& tree() const { return *node_; }

  // Optional just so that Fresh can replace it. It is filled from construction on, which is why
  // tree() dereferences it without a check.
  std::optional<NodeTree> node_{std::in_place};
  std::vector<LogLine> log_;
};

// HATCH leaves the file in place and sends it from there, MATCH moves it into the area, and CATCH
// copies it. The mixed case of the words and the lower-case tag must make no difference; the log
// still says TEST.
TEST_F(HatchE2eTest, EachCommandPutsTheFileWhereItSays) {
  struct Case {
    const char* word;
    int exit_code;
    bool source_stays;
    bool in_area;
    const char* attached;  // the path the flow files name
  };
  const Case cases[] = {
      {"HATCH", 1, true, false, "new/new.zip"},
      {"match", 0, false, true, "areas/test/new.zip"},
      {"Catch", 0, true, true, "areas/test/new.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // Without a new tree the flow files and announcements of the earlier cases would add to the
    // counts checked below.
    Fresh();
    tree().Write("new/new.zip", kData);
    ZamRun run = Hatch({c.word, "new/new.zip", "test", "A new file"});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
    EXPECT_EQ(tree().Exists("new/new.zip"), c.source_stays);
    EXPECT_EQ(tree().Exists("areas/test/new.zip"), c.in_area);
    // The three commands differ in the first letter alone, so "Catch" gives "*CATCH: TEST new.zip
    // 16".
    const char letter = static_cast<char>(std::toupper(c.word[0]));
    EXPECT_THAT(LogTexts(),
                Contains(std::string("*") + letter + "ATCH: TEST new.zip 16"));
    EXPECT_THAT(LogTexts(), Contains("*1 file(s) hatched"));

    // A TIC per link, with the Path and Seenby lines of a new file.
    for (const char* flow :
         {"outbound/139c0002.flo", "outbound/139c0003.hlo"}) {
      SCOPED_TRACE(flow);
      const std::vector<std::string> lines = Flow(flow);
      // One line for the file and one for its TIC. This has to be an ASSERT, since lines[0] is
      // read next.
      ASSERT_THAT(lines, SizeIs(2));
      EXPECT_EQ(lines[0], HostSlashes(c.attached));
      // The flow file is named after the link's net and node in hex: 5020 is 139c and node 2 is
      // 0002. That tells which password to expect.
      const bool to_two =
          std::string_view(flow).find("0002") != std::string::npos;
      EXPECT_THAT(
          TicOf(flow),
          ElementsAre("Area TEST", "Origin 2:5020/1", "From 2:5020/1",
                      "File new.zip", "Desc A new file", "CRC " + CrcOf(kData),
                      "Created by ZAM NT 2.34", "Path 2:5020/1",
                      "Seenby 2:5020/2", "Seenby 2:5020/3", "Seenby 2:5020/1",
                      to_two ? "Pw Two" : "Pw Three"));
    }
    // Listed where it lies in the area; announced in either case.
    const std::string bbs = AreaList();
    if (c.in_area) {
      EXPECT_THAT(bbs, HasSubstr("new.zip"));
      EXPECT_THAT(bbs, HasSubstr("A new file"));
    } else {
      // HATCH puts nothing in the area, so no files.bbs may appear there.
      EXPECT_EQ(bbs, "");
    }
    std::vector<StoredMessage> ann = Announcements();
    ASSERT_THAT(ann, SizeIs(1));
    EXPECT_THAT(ann[0].text,
                AllOf(HasSubstr("new.zip"), HasSubstr("A new file")));
  }
}

// A replaced file leaves the area together with its files.bbs entry, unless -k is given, when both
// stay. Entries of other files must survive in either case.
TEST_F(HatchE2eTest, ReplacedNameGoesUnlessKept) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "-k" : "without -k");
    Fresh();
    tree().Write("new/new.zip", kData);
    tree().Write("areas/test/old.zip", "old bytes");
    tree().Write("areas/test/files.bbs",
                 "OLD.ZIP   The old one\r\nOTHER.ZIP Stays\r\n");
    // The part after the file's own name is the name it replaces: new/new.zip is hatched and
    // old.zip is replaced.
    std::vector<std::string> args = {"CATCH", "new/new.zip/old.zip", "TEST",
                                     "The new one"};
    if (keep) args.insert(args.begin(), "-k");
    ZamRun run = Hatch(args);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(tree().Exists("areas/test/new.zip"));
    EXPECT_EQ(tree().Exists("areas/test/old.zip"), keep);
    const std::string bbs = AreaList();
    EXPECT_THAT(bbs, HasSubstr("OTHER.ZIP Stays"));
    EXPECT_EQ(bbs.find("The old one") != std::string::npos, keep);
    // The links learn of it either way.
    EXPECT_THAT(TicOf("outbound/139c0002.flo"), Contains("Replaces OLD.ZIP"));
  }
}

// Counterpart of the test above: in a full path the last part is the file itself, so the TIC must
// have no Replaces line.
TEST_F(HatchE2eTest, AbsolutePathIsNoReplacedName) {
  tree().Write("new/new.zip", kData);
  ZamRun run = Hatch({"MATCH", tree().Path("new/new.zip"), "TEST", "Abs"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(tree().Exists("areas/test/new.zip"));
  EXPECT_THAT(TicOf("outbound/139c0002.flo"),
              Not(Contains(HasSubstr("Replaces"))));
}

// b.zip is written before a.zip, so the order in the flow file can't simply come from the order of
// creation.
TEST_F(HatchE2eTest, WildcardsHatchEveryMatchingFileInOrder) {
  tree().Write("new/b.zip", "bbb");
  tree().Write("new/a.zip", "aa");
  tree().Write("new/c.txt", "c");
  tree().MakeDir("new/d.zip");  // a directory is no file to hatch
  ZamRun run = Hatch({"MATCH", "new/*.zip", "TEST", "Batch"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_THAT(LogTexts(), Contains("*2 file(s) hatched"));
  // Two files give four lines, each file followed directly by its TIC.
  EXPECT_THAT(Flow("outbound/139c0002.flo"),
              ElementsAre(HostSlashes("areas/test/a.zip"),
                          HasSubstr(HostSlashes("^tichold/")),
                          HostSlashes("areas/test/b.zip"),
                          HasSubstr(HostSlashes("^tichold/"))));
  EXPECT_TRUE(tree().Exists("new/c.txt"));
  // The directory still matches the pattern in the second run, which must nevertheless report that
  // nothing was found.
  EXPECT_TRUE(tree().Exists("new/d.zip"));

  // Named as a user of the host types it, the pattern comes back in full
  // in the same spelling.
  run = Hatch({"MATCH", HostSlashes("new/*.ZIP"), "TEST", "None left"});
  // MATCH moved both files away in the first run, so nothing is left. For MATCH, 1 differs from
  // the 0 of a successful run.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(LogTexts(), Contains("!No \"" + tree().HostPath("new/*.ZIP") +
                                   "\" found to hatch !"));
}

// A successful HATCH exits with 1 as well, so the exit code can't tell these errors from success;
// the log line and the empty outbound do.
TEST_F(HatchE2eTest, ArgumentErrorsHatchNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  };
  // In the second case the argument after @DIZ is the one too many; in the third it is already the
  // plain word after the description.
  const Case cases[] = {
      {{"HATCH", "new/new.zip"}, "!Tag missing !"},
      {{"HATCH", "new/new.zip", "TEST", "desc", "@DIZ", "more"},
       "!Too many arguments !"},
      {{"HATCH", "new/new.zip", "TEST", "desc", "extra"},
       "!Too many arguments !"},
  };
  // One tree serves all cases, since none of them may hatch the file or send anything.
  tree().Write("new/new.zip", kData);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ZamRun run = Hatch(c.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(LogTexts(), Contains(c.line));
    EXPECT_THAT(tree().List("outbound"), IsEmpty());
  }
}

// The run goes on past the unknown tag: exit code and count are those of a successful CATCH, but
// nothing is sent, announced or taken away.
TEST_F(HatchE2eTest, UnknownAreaIsCountedButNotSent) {
  tree().Write("new/new.zip", kData);
  ZamRun run = Hatch({"CATCH", "new/new.zip", "NOPE", "Lost"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_THAT(LogTexts(), Contains("!Error: Unknown Area NOPE"));
  EXPECT_THAT(LogTexts(), Contains("*1 file(s) hatched"));
  EXPECT_THAT(tree().List("outbound"), IsEmpty());
  EXPECT_TRUE(tree().Exists("new/new.zip"));
  EXPECT_THAT(Announcements(), IsEmpty());
}

// With -d neither the area's other links nor the announcement area get anything, and Seenby names
// just the given node and our own.
TEST_F(HatchE2eTest, SingleNodeHatchGoesToThatNodeOnly) {
  struct Case {
    const char* address;
    const char* flow;
    std::vector<std::string> tail;  // the TIC's last lines
  };
  const Case cases[] = {
      {"2:5020/3",
       "outbound/139c0003.hlo",
       {"Seenby 2:5020/3", "Seenby 2:5020/1", "Pw Three"}},
      // No link: sent on hold, without a password.
      {"2:5020/9",
       "outbound/139c0009.hlo",
       {"Seenby 2:5020/9", "Seenby 2:5020/1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Fresh();
    tree().Write("new/new.zip", kData);
    ZamRun run = Hatch(
        {std::string("-d") + c.address, "HATCH", "new/new.zip", "TEST", "One"});
    EXPECT_EQ(run.exit_code, 1) << run.out;
    // Adding 9 skips "outbound/". The exact match of the directory proves that no second flow file
    // was written.
    EXPECT_THAT(tree().List("outbound"), ElementsAre(OutboundName(c.flow + 9)));
    std::vector<std::string> tic = TicOf(c.flow);
    // Guards the iterator arithmetic below, which would step before the start of a shorter TIC.
    ASSERT_GE(tic.size(), c.tail.size());
    // Comparing the end of the TIC also shows the missing password: for 2:5020/9 the last line is
    // a Seenby, with no Pw after it.
    EXPECT_EQ(std::vector<std::string>(tic.end() - c.tail.size(), tic.end()),
              c.tail);
    EXPECT_THAT(Announcements(), IsEmpty());
  }
}

// Both @bbs and the entry's name are matched without regard to case. With no list beside the file,
// the TIC carries a placeholder instead of a description.
TEST_F(HatchE2eTest, DescriptionFromFilesBbs) {
  tree().Write("new/new.zip", kData);
  tree().Write("new/bare.zip", kData);
  tree().Write("new/files.bbs", "NEW.ZIP  From the list\r\n");
  ZamRun run = Hatch({"HATCH", "new/new.zip", "TEST", "@bbs"});
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_THAT(TicOf("outbound/139c0002.flo"), Contains("Desc From the list"));

  // Removes the list and the first run's flow file; TicOf returns the first TIC, so it would
  // otherwise still see the old one.
  Fresh();
  tree().Write("new/bare.zip", kData);
  run = Hatch({"HATCH", "new/bare.zip", "TEST", "@BBS"});
  EXPECT_THAT(TicOf("outbound/139c0002.flo"),
              Contains("Desc (Description Missing)"));
}

// Adds the archiver configuration that @DIZ needs, taken from the example shipped in the source
// tree, so the example itself is tested along the way.
class HatchDizE2eTest : public HatchE2eTest {
 protected:
  void SetUp() override {
    // Has to come first: the base class writes zam.cfg without CompressCfg, and would undo the
    // next line if called later.
    HatchE2eTest::SetUp();
    Configure("CompressCfg compress.cfg\n");
    tree().Write("compress.cfg", ReadSource("examples/node/compress.cfg"));
  }
  // Returns "" when the file can't be opened, so a wrong path shows up as an empty compress.cfg
  // and failing descriptions, not as an error here.
  static std::string ReadSource(const std::string& rel) {
    std::FILE* f =
        std::fopen((std::string(ZAM_SOURCE_DIR) + "/" + rel).c_str(), "rb");
    std::string out;
    if (f == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
  }
  // Runs `command` in new/; false when it fails.
  bool InNew(const std::string& command) {
    // Joined with && so that the command never runs in another directory when cd fails. The
    // redirection applies to the last command of a chain.
    const std::string line =
        "cd '" + tree().Path("new") + "' && " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
  }
};

// Reads a real archive from ../shared/realdata ("RealData" in the suite name
// leaves it out on a clone without it).
using HatchDizRealDataE2eTest = HatchDizE2eTest;

// One run hatches five archives, each with its own format or content, and each TIC must carry the
// description lines of its own archive.
TEST_F(HatchDizRealDataE2eTest, LongDescriptionFromEveryArchiver) {
  // Checked before any work, because a missing tool would otherwise look like a failure of zam.
  // lha is needed just for unpacking; LhaArchive does the packing.
  for (const char* tool : {"unzip", "zip", "arj", "lha", "7z"}) {
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  const char* shared = SharedDir();
  if (shared == nullptr) GTEST_SKIP() << "no shared directory";
  const std::string diz = "First line\r\nSecond line\r\n";
  tree().Write("src/FILE_ID.DIZ", diz);
  tree().Write("src/readme.txt", "readme\n");
  ASSERT_TRUE(InNew("cp '" + std::string(shared) +
                    "/realdata/diz/bnewz009.zip' real.zip"));
  ASSERT_TRUE(InNew("arj a -y t.arj ../src/FILE_ID.DIZ ../src/readme.txt"));
  tree().Write("new/t.lzh",
               LhaArchive({{"FILE_ID.DIZ", diz}, {"README.TXT", "readme\n"}}));
  ASSERT_TRUE(InNew("7z a -y t.7z ../src/FILE_ID.DIZ ../src/readme.txt"));
  // An archive without File_Id.Diz: it is still hatched, with no Ldesc lines, and must not inherit
  // those of another archive.
  ASSERT_TRUE(InNew("zip -j -q nodiz.zip ../src/readme.txt"));
  // The sysop's own File_Id.Diz beside the run is not touched.
  tree().Write("File_Id.Diz", "mine");

  struct Case {
    const char* file;
    std::vector<std::string> ldesc;
  };
  const Case cases[] = {
      {"real.zip",
       {"Ldesc BFDS NEWZ, Vol 1, No 9 for 1-26-98",
        "Ldesc Published Semi-Occasionally.",
        "Ldesc Headline:  BFDS is on 'E'"}},
      {"t.arj", {"Ldesc First line", "Ldesc Second line"}},
      {"t.lzh", {"Ldesc First line", "Ldesc Second line"}},
      {"t.7z", {"Ldesc First line", "Ldesc Second line"}},
      {"nodiz.zip", {}},
  };
  ZamRun run = Hatch({"HATCH", "new/*.*", "TEST", "@DIZ"});
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_THAT(LogTexts(), Contains("*5 file(s) hatched"));
  std::vector<std::string> tic_paths;
  for (const std::string& line : Flow("outbound/139c0002.flo"))
    if (line[0] == '^') tic_paths.push_back(line.substr(1));
  // The loop below indexes tic_paths up to 4, so a wrong count has to stop the test here.
  ASSERT_THAT(tic_paths, SizeIs(5));
  // Files come in byte order of their names.
  const char* order[] = {"nodiz.zip", "real.zip", "t.7z", "t.arj", "t.lzh"};
  // The TICs follow the hatching order, not the order of `cases`, so each case is looked up by
  // name. t.7z precedes t.arj because '7' is 0x37 and 'a' is 0x61.
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(order[i]);
    const Case* c = nullptr;
    for (const Case& k : cases)
      if (std::string(k.file) == order[i]) c = &k;
    std::vector<std::string> ldesc;
    for (const std::string& l : Lines(tic_paths[i]))
      if (l.rfind("Ldesc ", 0) == 0) ldesc.push_back(l);
    EXPECT_EQ(ldesc, c->ldesc);
    // @DIZ was given in place of a description, so it fills the Ldesc lines and leaves Desc with
    // the placeholder.
    EXPECT_THAT(Lines(tic_paths[i]), Contains("Desc (Description Missing)"));
  }
  EXPECT_EQ(tree().Read("File_Id.Diz"), "mine");
  // Whatever was unpacked for reading must be gone after the run.
  EXPECT_THAT(tree().List("tmp"), IsEmpty());
}

// An archive's File_Id.Diz that is a link names one of our files: it is
// not read (nor sent out as the description).
TEST_F(HatchDizE2eTest, MemberThatIsALinkIsNotRead) {
  if (!HaveProgram("zip") || !HaveProgram("unzip")) GTEST_SKIP();
  tree().Write("secret.txt", "the sysop's secret\r\n");
  // With -y zip stores the link itself; without it the target's content would go into the archive
  // and the test would prove nothing. The link is then removed, leaving link.zip alone in new.
  ASSERT_TRUE(InNew("ln -s '" + tree().Path("secret.txt") +
                    "' File_Id.Diz && zip -y -q link.zip File_Id.Diz && "
                    "rm File_Id.Diz"));
  ZamRun run = Hatch({"HATCH", "new/link.zip", "TEST", "@DIZ"});
  EXPECT_EQ(run.exit_code, 1) << run.out;
  const std::vector<std::string> tic = TicOf("outbound/139c0002.flo");
  // Must come before the negative check, which an empty TIC would pass.
  ASSERT_THAT(tic, Contains("File link.zip"));
  EXPECT_THAT(tic, Not(Contains(HasSubstr("secret"))));
  EXPECT_EQ(tree().Read("secret.txt"), "the sysop's secret\r\n");
  EXPECT_THAT(tree().List("tmp"), IsEmpty());
}

TEST_F(HatchDizE2eTest, NoCompressCfgEndsTheRunBeforeAnything) {
  // Drops the CompressCfg line that SetUp added.
  Configure("");
  tree().Write("new/new.zip", kData);
  ZamRun run = Hatch({"MATCH", "new/new.zip", "TEST", "Desc", "@DIZ"});
  EXPECT_EQ(run.exit_code, 11);
  EXPECT_THAT(LogTexts(), Contains("!CompressCfg not defined !"));
  // MATCH would have moved the file, so finding it here shows the run stopped before hatching.
  EXPECT_TRUE(tree().Exists("new/new.zip"));
  EXPECT_THAT(tree().List("outbound"), IsEmpty());
}

}  // namespace
}  // namespace zam::testing

namespace zam::testing {
namespace {

// Answers for two files: replaced name, tag, description, two long
// description lines and the empty line that ends them.
constexpr char kTwoFileAnswers[] =
    "  new/*.zip  \n"
    "\nTEST\nFirst file\nlong one\nlong two\n\n"
    "\ntest\nSecond file\n\n";

// With the command word alone zam asks for the rest: the pattern once, then the other answers for
// each file found. The blanks around the typed pattern must not keep it from matching.
TEST_F(HatchE2eTest, PromptsForEveryFile) {
  tree().Write("new/a.zip", "aa");
  tree().Write("new/b.zip", "bbb");
  // The pattern typed with the host's separators: each file is shown with
  // its full path in that spelling.
  ZamRun run = Hatch({"CATCH"}, HostSlashes(kTwoFileAnswers));
  EXPECT_EQ(run.exit_code, 0) << run.out;
  // Prompts follow each other directly in the expected output, because input from a file is not
  // echoed.
  const std::string long_prompt =
      "Long Description; <CR> to accept line, empty line to finish:\n";
  const std::string first = "\nFile to Catch: \nCatching " +
                            tree().HostPath("new/a.zip") +
                            "\nReplaces: Area TAG: Desc: " + long_prompt;
  const std::string second = "\nCatching " + tree().HostPath("new/b.zip") +
                             "\nReplaces: Area TAG: Desc: " + long_prompt;
  ASSERT_THAT(run.out, AllOf(HasSubstr(first), HasSubstr(second)));
  EXPECT_LT(run.out.find(first), run.out.find(second));
  EXPECT_THAT(LogTexts(), Contains("*2 file(s) hatched"));
  std::vector<std::string> tics;
  for (const std::string& line : Flow("outbound/139c0002.flo"))
    if (line[0] == '^') tics.push_back(line.substr(1));
  ASSERT_THAT(tics, SizeIs(2));
  EXPECT_THAT(Lines(tics[0]),
              AllOf(Contains("Desc First file"), Contains("Ldesc long one"),
                    Contains("Ldesc long two")));
  // An empty line straight after the description means no long description at all.
  EXPECT_THAT(Lines(tics[1]), AllOf(Contains("Desc Second file"),
                                    Not(Contains(HasSubstr("Ldesc")))));
}

TEST_F(HatchE2eTest, EndOfInputAtAnyPromptEndsTheRun) {
  tree().Write("new/a.zip", "aa");
  tree().Write("new/b.zip", "bbb");
  // Cut the answers at every line: the run ends with 11, and only files
  // answered in full were hatched.
  const std::string answers = kTwoFileAnswers;
  size_t pos = 0;
  int cuts = 0;
  while ((pos = answers.find('\n', pos)) != std::string::npos) {
    // `given` stops before the newline while pos moves past it, so the next search finds the
    // following one.
    const std::string given = answers.substr(0, pos++);
    // With the last line included the answers would be complete, and the run would not end early.
    if (pos == answers.size()) break;  // all but the last line
    SCOPED_TRACE(given);
    Fresh();
    tree().Write("new/a.zip", "aa");
    tree().Write("new/b.zip", "bbb");
    ZamRun run = Hatch({"MATCH"}, given + "\n");
    EXPECT_EQ(run.exit_code, 11);
    // The first of the three newlines ends "long two", the second is the empty line that completes
    // the first file. So a.zip is hatched from the seventh cut on, when input ends at the second
    // file's first prompt.
    const bool first_done = pos >= answers.find("\n\n\n") + 2;
    EXPECT_EQ(tree().Exists("areas/test/a.zip"), first_done);
    EXPECT_FALSE(tree().Exists("areas/test/b.zip"));
    ++cuts;
  }
  // The answers have eleven lines and the full set is left out. This fails if kTwoFileAnswers
  // changes and the loop no longer covers what it should.
  EXPECT_EQ(cuts, 10);
}

TEST_F(HatchE2eTest, TypedDescriptionIsBounded) {
  tree().Write("new/a.zip", "aa");
  const std::string answers = "new/a.zip\n\nTEST\n" + std::string(1500, 'd') +
                              "\n" + std::string(3000, 'l') + "\n\n";
  ZamRun run = Hatch({"HATCH"}, answers);
  EXPECT_EQ(run.exit_code, 1) << run.out;
  const std::vector<std::string> tic = TicOf("outbound/139c0002.flo");
  EXPECT_THAT(tic, Contains("Desc " + std::string(1023, 'd')));
  // The long line is cut to what a TIC line buffer holds, and the lines
  // after it are still the TIC's own.
  EXPECT_THAT(tic, Contains("Ldesc " + std::string(2040, 'l')));
  EXPECT_EQ(tic.back(), "Pw Two");
}

#ifndef _WIN32
// The two tests below use a POSIX shell and tmux; on Windows the standard
// input of every run above is already a file handle, not a console.

// Through a real pipe, as a batch file feeds it.
TEST_F(HatchE2eTest, AnswersThroughAPipe) {
  tree().Write("new/a.zip", "aa");
  tree().Write("new/b.zip", "bbb");
  // Changes into the tree first, because the log, TMPDIR, out.txt and the typed pattern are all
  // relative paths.
  const std::string command = "cd '" + tree().root() + "' && TMPDIR=tmp '" +
                              ZamBinary() + "' -lzam.log HATCH >out.txt";
  std::FILE* pipe = ::popen(command.c_str(), "w");
  ASSERT_NE(pipe, nullptr);
  std::fputs(kTwoFileAnswers, pipe);
  // Waits for the shell to finish, so out.txt and the log are complete when they are read below.
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_THAT(tree().Read("out.txt"),
              HasSubstr("Hatching " + tree().Path("new/b.zip")));
  // This run bypassed Hatch, so LogTexts would otherwise have nothing to show.
  log_ = tree().LogLines("zam.log");
  EXPECT_THAT(LogTexts(), Contains("*HATCH: TEST a.zip 2"));
  EXPECT_THAT(LogTexts(), Contains("*HATCH: TEST b.zip 3"));
}

// On a real terminal: tmux runs zam in a pane on its own server (socket
// in the tree), keys typed into it.
class HatchTerminalTest : public HatchE2eTest {
 protected:
  // The script in the pane sleeps for ten minutes, so the server would outlive the test. Runs
  // before the tree with the server's socket is destroyed, also after a failed ASSERT.
  void TearDown() override {
    if (started_) (void)Tmux("kill-server");
  }
  // An empty TMUX lets this work from inside a tmux session, and -f /dev/null keeps the user's
  // configuration out. Returns 0 on success.
  int Tmux(const std::string& args) {
    const std::string line = "TMUX= TMUX_TMPDIR='" + tree().root() +
                             "' tmux -f /dev/null -L zamtest " + args +
                             " >/dev/null 2>&1";
    return std::system(line.c_str());
  }
  // Spells out the command because Tmux throws the output away, and here the output is the result.
  // Each call overwrites pane.txt.
  std::string Pane() {
    const std::string line = "TMUX= TMUX_TMPDIR='" + tree().root() +
                             "' tmux -f /dev/null -L zamtest capture-pane -p "
                             "-t zam > '" +
                             tree().Path("pane.txt") + "'";
    (void)std::system(line.c_str());
    return tree().Read("pane.txt");
  }
  // Waits (bounded) until the pane shows `text`.
  bool WaitFor(std::string_view text) {
    // 1000 tries with 10 ms between them: at least ten seconds, plus the time the captures take.
    for (int i = 0; i < 1000; ++i) {
      if (Pane().find(text) != std::string::npos) return true;
      ::usleep(10000);
    }
    return false;
  }
  // Set once the session exists, so that TearDown leaves tmux alone when the test was skipped.
  bool started_ = false;
};

TEST_F(HatchTerminalTest, AnswersTypedOnATerminal) {
  if (!HaveProgram("tmux")) GTEST_SKIP() << "tmux is not installed";
  tree().Write("new/a.zip", "aa");
  // exit.txt is written before "finished" appears, so seeing that word means the file can be read.
  // The sleep keeps the pane open for capture after zam has ended.
  tree().Write("run.sh", "cd '" + tree().root() + "'\nTMPDIR=tmp '" +
                             ZamBinary() +
                             "' -lzam.log MATCH\necho \"exit=$?\" > exit.txt\n"
                             "echo finished\nsleep 600\n");
  ASSERT_EQ(Tmux("new-session -d -s zam -x 200 -y 50 'sh " +
                 tree().Path("run.sh") + "'"),
            0);
  started_ = true;
  // Keys are sent after the prompt shows, so zam is known to be reading by then.
  ASSERT_TRUE(WaitFor("File to Match:")) << Pane();
  ASSERT_EQ(Tmux("send-keys -t zam -l 'new/a.zip'"), 0);
  ASSERT_EQ(Tmux("send-keys -t zam Enter"), 0);
  ASSERT_TRUE(WaitFor("Replaces:")) << Pane();
  // Typed ahead without waiting for each prompt: no replaced name, the tag, the description, then
  // an empty line to end the long description.
  for (const char* answer : {"", "TEST", "Typed on a terminal", "", ""}) {
    // An empty answer is Enter alone. Text goes with -l, which sends it literally, so Enter needs
    // a call of its own.
    if (*answer != '\0') {
      ASSERT_EQ(Tmux(std::string("send-keys -t zam -l '") + answer + "'"), 0);
    }
    ASSERT_EQ(Tmux("send-keys -t zam Enter"), 0);
  }
  ASSERT_TRUE(WaitFor("finished")) << Pane();
  EXPECT_EQ(tree().Read("exit.txt"), "exit=0\n");
  EXPECT_TRUE(tree().Exists("areas/test/a.zip"));
  EXPECT_THAT(TicOf("outbound/139c0002.flo"),
              Contains("Desc Typed on a terminal"));
}

#endif

}  // namespace
}  // namespace zam::testing
