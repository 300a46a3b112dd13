/*
 * Gives each end-to-end test a private directory tree to run the zam binary in, with helpers that
 * spell text the way the host does. The constructor creates the directory, the file methods
 * resolve relative names against it through Path(), and the destructor deletes it. Run() goes
 * through Start(), then limits the time and collects the result. A failed write, a malformed log
 * line or an overlong run fails the current test, but the caller carries on.
 */
#include "support/node_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "core/crc32.h"

namespace zam::testing {

std::string CrcOf(std::string_view bytes) {
  // Eight digits and the terminating NUL; a CRC of 0x1A2B becomes "00001A2B".
  char text[9];
  std::snprintf(text, sizeof(text), "%08X",
                Crc32Update(0, bytes.data(), bytes.size()));
  return text;
}

namespace fs = std::filesystem;

const char* ZamBinary() {
#ifdef ZAM_BINARY
  return ZAM_BINARY;
#else
  const char* env = std::getenv("ZAM_BINARY");
  return env ? env : "zam";
#endif
}

const char* SharedDir() {
#ifdef ZAM_SHARED_DIR
  // Static, so the pointer returned from c_str() stays valid after the call.
  static const std::string dir = ZAM_SHARED_DIR;
  return fs::is_directory(dir) ? dir.c_str() : nullptr;
#else
  return nullptr;
#endif
}

std::string HostSlashes(std::string_view text) {
  std::string out(text);
#ifdef _WIN32
  std::replace(out.begin(), out.end(), '/', '\\');
#endif
  return out;
}

std::string HostLineEnds(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += kHostLineEnd;
    } else {
      out += c;
    }
  }
  return out;
}

std::string OutboundName(std::string_view lower) {
  std::string out(lower);
#ifdef _WIN32
  // ASCII letters only: "139c0002.flo" becomes "139C0002.FLO".
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
#endif
  return out;
}

std::optional<LogLine> ParseLogLine(std::string_view line) {
  // Checks the shape, not the ranges, so hour 99 passes. "+ 14 Nov 22:13:20 ZAM  Begin" yields
  // level '+' from group 1 and "Begin" from group 7.
  static const std::regex kLine(
      R"(^(.) (\d\d) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
      R"((\d\d):(\d\d):(\d\d) ZAM  (.*)$)");
  std::cmatch m;
  if (!std::regex_match(line.begin(), line.end(), m, kLine)) {
    return std::nullopt;
  }
  return LogLine{m[1].str()[0], m[7].str()};
}

NodeTree::NodeTree() {
  // A fresh name below the temporary directory ($TMPDIR on POSIX, %TEMP%
  // on Windows).
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = ".";
  std::random_device random;
  const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
    std::string name = "zam-e2e-";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % 36];
    fs::path dir = base / name;
    // create_directory returns false for a name that already exists, so another run's directory is
    // not taken over; the loop draws a new name instead.
    if (fs::create_directory(dir, ec)) root_ = dir.string();
  }
  if (root_.empty()) ADD_FAILURE() << "cannot make a temporary directory";
}

NodeTree::~NodeTree() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(root_, ec);
}

std::string NodeTree::Path(std::string_view rel) const {
  return root_ + "/" + std::string(rel);
}

std::string NodeTree::HostPath(std::string_view rel) const {
  return HostSlashes(Path(rel));
}

void NodeTree::Write(std::string_view rel, std::string_view content) const {
  fs::path p = Path(rel);
  fs::create_directories(p.parent_path());
  // Binary mode stops Windows from turning "\n" into CR LF, which would alter the bytes under
  // test.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << p;
}

void NodeTree::WriteCrLf(std::string_view rel, std::string_view text) const {
  std::string out;
  for (char c : text) {
    // Expects bare "\n": text that already has CR LF would end up with CR CR LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  Write(rel, out);
}

void NodeTree::MakeDir(std::string_view rel) const {
  fs::create_directories(Path(rel));
}

bool NodeTree::Exists(std::string_view rel) const {
  return fs::exists(Path(rel));
}

std::string NodeTree::Read(std::string_view rel) const {
  // A missing file reads as empty, so use Exists() to tell the two apart.
  std::ifstream in(Path(rel), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> NodeTree::List(std::string_view rel) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(Path(rel), ec)) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no defined order; sorting makes results repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<LogLine> NodeTree::LogLines(std::string_view rel) const {
  std::vector<LogLine> lines;
  std::istringstream in(Read(rel));
  std::string line;
  while (std::getline(in, line)) {
    // Logs end their lines as the host does (CR LF on Windows).
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;  // the blank line that separates runs
    std::optional<LogLine> parsed = ParseLogLine(line);
    if (!parsed) {
      ADD_FAILURE() << "log line without the time-stamp form: " << line;
      continue;
    }
    lines.push_back(*parsed);
  }
  return lines;
}

ZamRun NodeTree::Run(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env,
                     std::string_view input) const {
  ZamProcess process = Start(args, env, input);
  // A watchdog: no test run of zam takes that long.
#ifdef _WIN32
  constexpr int kLimit = 30;
#else
  constexpr int kLimit = 10;
#endif
  if (!process.WaitForExit(kLimit)) {
    ADD_FAILURE() << "zam did not end within " << kLimit << " s";
    // Wait() below is still needed after the kill, to collect the output and an exit code of 128 +
    // 9 = 137.
    process.Kill(9);  // SIGKILL
  }
  return process.Wait();
}

}  // namespace zam::testing
