/*
 * Sets up a fake node for toss tests and reads back what a toss left behind. The constructor makes
 * the directories and opens the log; Configure must then run before config(), outbound() or ctx()
 * is used, since it creates the objects they dereference. It can be called again within a test,
 * which empties the record list and moves the starting point of LogLines.
 */
#include "tic/testing/toss_fixture.h"

#include <algorithm>

#include "config/read_configuration.h"
#include "core/log.h"
#include "core/path.h"
#include "outbound/outbound_settings.h"

namespace zam::testing {

namespace {

constexpr const char* kLogPath = "C:\\ZAM\\ZAM.LOG";

}  // namespace

TossFixture::TossFixture() {
  host_.MakeDirs("C:\\ZAM\\IN");
  host_.MakeDirs("C:\\ZAM\\OUT");
  host_.MakeDirs("C:\\ZAM\\HOLD");
  host_.MakeDirs("C:\\ZAM\\AREAS");
  EXPECT_TRUE(Log().Open(kLogPath));
  EXPECT_EQ(Log().Admit(0), LogWriter::AdmitResult::kWriting);
}

// The log is process-wide; it must not outlive the fake host holding it.
TossFixture::~TossFixture() { Log().Close(); }

void TossFixture::Configure(std::string_view extra) {
  host_.WriteFile(kConfigPath, std::string(kBaseConfig) + std::string(extra));
  config_ = std::make_unique<Config>();
  // Discards earlier output so that the check below sees only what this read printed.
  host_.ClearOutput();
  ASSERT_FALSE(ReadConfiguration(kConfigPath, config_.get()).stopped())
      << host_.stdout_text();
  ASSERT_EQ(host_.stdout_text(), "") << "the configuration is not clean";
  outbound_ = std::make_unique<Outbound>(OutboundSettingsFor(*config_));
  new_files_.clear();
  // The previous context is destroyed here, so a reference taken from ctx() before this call
  // dangles afterwards.
  ctx_ = std::make_unique<TossContext>(
      TossContext{*config_, *outbound_, numbers_, new_files_});
  log_start_ = host_.ReadFile(kLogPath).value_or("").size();
}

std::vector<std::string> TossFixture::LogLines() const {
  std::string text = host_.ReadFile(kLogPath).value_or("");
  text.erase(0, std::min(log_start_, text.size()));
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Keeps the first character and what follows the six-character marker: a line that starts with
    // "+" and ends in " ZAM  Renamed" yields "+Renamed". Lines without the marker are dropped.
    const size_t mark = line.find(" ZAM  ");
    if (line.empty() || mark == std::string::npos) continue;
    lines.push_back(line.substr(0, 1) + line.substr(mark + 6));
  }
  return lines;
}

std::string TossFixture::ReadText(std::string_view path) const {
  std::string text = host_.ReadFile(path).value_or("");
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR is dropped only directly before LF: "a\r\nb\rc" becomes "a\nb\rc".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

std::vector<std::string> TossFixture::HoldFiles() const {
  std::vector<std::string> names;
  for (const std::string& path : host_.ListAll()) {
    const std::string_view dir = "C:\\ZAM\\HOLD\\";
    // The size test leaves out the directory itself, the trailing backslash test its
    // subdirectories.
    if (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
        path.back() != '\\') {
      names.push_back(std::string(FileNamePart(path)));
    }
  }
  return names;
}

}  // namespace zam::testing
