// End-to-end test fixture: a node tree in a temporary directory, and runs of
// the real zam binary on it.
//
//   NodeTree tree;
//   tree.Write("zam.cfg", "Address 2:5020/1\n...");
//   ZamRun run = tree.Run({"-lzam.log"});
//   EXPECT_EQ(run.exit_code, 1);
//   EXPECT_THAT(tree.LogLines("zam.log"), Contains(LogIs('+', "Begin, ...")));
#ifndef ZAM_TESTS_SUPPORT_NODE_TREE_H_
#define ZAM_TESTS_SUPPORT_NODE_TREE_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zam::testing {

// One line of a status log, its time stamp checked and dropped.
struct LogLine {
  char level = 0;
  std::string text;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};
// Parses "%c %d %b %H:%M:%S ZAM  text"; nullopt when the line does not have
// that form.
std::optional<LogLine> ParseLogLine(std::string_view line);

// The CRC-32 of `bytes` as a TIC's "CRC" line writes it: 8 upper-case hex
// digits.
std::string CrcOf(std::string_view bytes);

struct ZamRun {
  int exit_code = -1;  // 128 + signal when killed
  std::string out;     // standard output
  std::string err;     // standard error
};

// A zam process started in the background (lock tests).
class ZamProcess {
 public:
  // What the host keeps of a started process: its id or handle and the
  // files its output goes to (node_tree_posix.cc, node_tree_win32.cc).
  struct Handles;
  explicit ZamProcess(std::unique_ptr<Handles> handles);
  ~ZamProcess();  // kills the process if it still runs
  ZamProcess(ZamProcess&& other) noexcept;
  ZamProcess(const ZamProcess&) = delete;
  ZamProcess& operator=(const ZamProcess&) = delete;

  // Waits for the end and collects the output.
  ZamRun Wait();
  // Waits at most `seconds`; false when it still runs then.
  bool WaitForExit(int seconds);
  // Sends `signal` (on Windows: ends the process with exit code
  // 128 + signal).
  void Kill(int signal);
  int pid() const;

 private:
  std::unique_ptr<Handles> handles_;
};

class NodeTree {
 public:
  // Makes an empty temporary directory.
  NodeTree();
  // Removes it with everything in it.
  ~NodeTree();
  NodeTree(const NodeTree&) = delete;
  NodeTree& operator=(const NodeTree&) = delete;

  const std::string& root() const { return root_; }
  // root() + "/" + rel.
  std::string Path(std::string_view rel) const;
  // Path(rel) spelled as a user of this host types a full path, and as the
  // program then writes it: every separator the host's ('\' on Windows).
  std::string HostPath(std::string_view rel) const;

  // Writes `content` to `rel` byte for byte, creating parent directories.
  void Write(std::string_view rel, std::string_view content) const;
  // Writes `text` with every "\n" turned into CR LF.
  void WriteCrLf(std::string_view rel, std::string_view text) const;
  void MakeDir(std::string_view rel) const;
  bool Exists(std::string_view rel) const;
  // The bytes of `rel`; empty when missing.
  std::string Read(std::string_view rel) const;
  // Names in directory `rel`, sorted; empty when missing.
  std::vector<std::string> List(std::string_view rel) const;
  // The lines of status log `rel` parsed by ParseLogLine; a line that does
  // not parse fails the current test.
  std::vector<LogLine> LogLines(std::string_view rel) const;

  // Runs zam with `args` in root() (time limit: 10 s, 30 s under Windows
  // where a test may run under an emulator) and extra environment.
  ZamRun Run(const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env = {},
             std::string_view input = {}) const;
  ZamProcess Start(const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env = {},
                   std::string_view input = {}) const;

 private:
  std::string root_;
};

// What the program writes in the host's own form, for expectations that
// hold on every host:
// `text` with every '/' as the host's separator ('\' on Windows).
std::string HostSlashes(std::string_view text);
// An outbound name as the host's mailers look for it: `lower` as it stands
// on Linux, in upper case on Windows.
std::string OutboundName(std::string_view lower);
// The line end of logs and other text the host writes for people.
#ifdef _WIN32
inline constexpr std::string_view kHostLineEnd = "\r\n";
#else
inline constexpr std::string_view kHostLineEnd = "\n";
#endif
// A node with one area, TEST in areas/test, fed by 2:5020/2 and 2:5020/3
// (the inbound "inbound", outbound "outbound", hold "tichold").
inline constexpr char kTwoLinkNodeConfig[] =
    "Address 2:5020/1\n"
    "OutBound outbound\n"
    "TicHold tichold\n"
    "NetFile inbound\n"
    "FileLink 2:5020/2 Two *\n"
    "FileLink 2:5020/3 Three *\n"
    "FileArea TEST areas/test * 2 3\n";

// `text` with every "\n" as kHostLineEnd.
std::string HostLineEnds(std::string_view text);

// The zam binary under test.
const char* ZamBinary();
// The shared/ folder beside the repository, or nullptr when absent.
const char* SharedDir();

}  // namespace zam::testing

#endif  // ZAM_TESTS_SUPPORT_NODE_TREE_H_
