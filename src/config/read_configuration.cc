#include "config/read_configuration.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "config/config_reader.h"
#include "config/config_text.h"
#include "config/squish_config.h"
#include "core/file_names.h"
#include "core/log.h"
#include "core/text_stream.h"
#include "core/wild_match.h"
#include "platform/host.h"

namespace zam {

RunStatus ReadConfiguration(std::string_view path, Config* config) {
  ConfigReader reader(path, config);
  return reader.Read();
}

namespace {

// Opens a configuration file for reading; null when it cannot be opened.
std::unique_ptr<LineReader> OpenConfigFile(std::string_view path) {
  Log().Protect(path);
  IoError error = IoError::kOk;
  std::unique_ptr<File> file = CurrentHost().Open(path, OpenOptions{}, &error);
  if (file == nullptr) return nullptr;
  return std::make_unique<LineReader>(std::move(file));
}

// EqualsNoCase(word, "FileArea"), in a few instructions: a large
// configuration is mostly FileArea lines.
bool IsFileAreaKeyword(std::string_view word) {
  if (word.size() != 8) return false;
  uint64_t text;
  uint64_t keyword;
  std::memcpy(&text, word.data(), 8);
  std::memcpy(&keyword, "filearea", 8);
  // Every character of the keyword is a letter: or-ing 0x20 into a
  // character gives that lower-case letter only for the letter itself, in
  // either case.
  return (text | 0x2020202020202020ull) == keyword;
}

RunStatus NotFound(std::string_view path) {
  LogScreen("!\n%s not found !\n\n", std::string(path).c_str());
  return RunStatus::Stop(ExitCode::kConfigNotFound);
}

}  // namespace

ConfigReader::ConfigReader(std::string_view path, Config* config)
    : path_(path), config_(config) {}

RunStatus ConfigReader::Read() {
  config_->config_file = path_;
  RunStatus status = ReadMainFile();
  if (status.stopped()) return status;
  return PostProcess();
}

RunStatus ConfigReader::ReadMainFile() {
  std::unique_ptr<LineReader> reader = OpenConfigFile(path_);
  if (reader == nullptr) return NotFound(path_);
  ConfigLines lines(reader.get(), kConfigLineSize);
  std::string_view line;
  while (lines.Next(&line)) {
    RunStatus status = HandleLine(line);
    if (status.stopped()) return status;
  }
  return RunStatus::Continue();
}

RunStatus ConfigReader::HandleLine(std::string_view line) {
  Statement s{line, line};
  std::string_view keyword = NextWord(&s.args);
  if (keyword.empty()) return RunStatus::Continue();

  // After the first FileArea of the main file only FileArea lines belong.
  if (section_ != Section::kFileAreas) {
    const bool have_area = !config_->announce_areas.empty();
    for (const TableEntry& entry : Table()) {
      if (!EqualsNoCase(keyword, entry.keyword)) continue;
      if (entry.kind == TableEntry::kAfterArea && !have_area) continue;
      Verdict verdict = (this->*entry.handler)(s);
      if (verdict == Verdict::kNotMine) continue;
      if (verdict == Verdict::kFatal) return RunStatus::Stop(fatal_code_);
      return RunStatus::Continue();
    }
    if (section_ == Section::kGlobal && EqualsNoCase(keyword, "TicAreaCfg")) {
      std::string_view args = s.args;
      tic_area_cfg_ = NextToken(&args);
      if (!tic_area_cfg_) CfgError(s);
      if (tic_area_cfg_) Log().Protect(*tic_area_cfg_);
      section_ = Section::kSeparate;
      return RunStatus::Continue();
    }
  }
  if (section_ != Section::kSeparate && IsFileAreaKeyword(keyword)) {
    (void)ParseFileArea(s.args, config_);
    section_ = Section::kFileAreas;
    return RunStatus::Continue();
  }
  LogScreen("!Unknown or out of sequence config line:\n");
  LogScreen("!%s\n", RedactLine(line).c_str());
  return RunStatus::Continue();
}

void ConfigReader::CfgError(const Statement& s) {
  LogScreen("!Cfg Error: %s\n", RedactLine(s.line).c_str());
}

ConfigReader::Verdict ConfigReader::Fatal(const Statement& s) {
  CfgError(s);
  fatal_code_ = ExitCode::kFatalConfig;
  return Verdict::kFatal;
}

ConfigReader::Verdict ConfigReader::FatalExit() {
  fatal_code_ = ExitCode::kFatalConfig;
  return Verdict::kFatal;
}

AnnounceArea& ConfigReader::CurrentArea() {
  return config_->announce_areas.empty() ? template_
                                         : config_->announce_areas.back();
}

RunStatus ConfigReader::PostProcess() {
  // Every later step needs the main address; without one the run would
  // work with an address that does not exist.
  if (config_->akas.empty()) {
    LogScreen("!Error: No Address statement in %s !\n", path_.c_str());
    return RunStatus::Stop(ExitCode::kFatalConfig);
  }
  // FileLinks read before the first Address get their AKA now that the
  // table is complete.
  for (size_t i = 0; i < config_->file_links.size(); ++i) {
    FileLinkRec& link = config_->file_links[i];
    if (!link.aka_pending) continue;
    link.aka = config_->akas.DefaultAkaFor(link.address);
    link.aka_pending = false;
  }

  RunStatus status = ResolveSquishAreas();
  if (status.stopped()) return status;
  status = CheckAnnounceAreas();
  if (status.stopped()) return status;
  status = ReadFileAreaFile();
  if (status.stopped()) return status;
  // What the link words said serves the reading only.
  config_->link_words = LinkWordMemo();

  // TICs for the links are written into TicHold; without it there is no
  // place for them, so a node that carries file areas must name one.
  if (!config_->tic_hold &&
      (!config_->file_areas.empty() || !config_->new_areas_from.empty())) {
    LogScreen(
        "!Error: No TicHold statement in %s, needed by the file "
        "areas !\n",
        path_.c_str());
    return RunStatus::Stop(ExitCode::kFatalConfig);
  }

  config_->saved_attach_file = MakePendingAttachPath(path_);
  config_->forward_request_file = MakeForwardedRequestPath(path_);
  return RunStatus::Continue();
}

RunStatus ConfigReader::ResolveSquishAreas() {
  if (!config_->squish_cfg) return RunStatus::Continue();
  SquishConfigReader squish;
  for (AnnounceArea& area : config_->announce_areas) {
    if (!area.tag || area.path) continue;
    squish.AddRequest(
        *area.tag, &area.path, &area.type,
        (area.flags & kAnnounceFromNodeGiven) ? nullptr : &area.from_node,
        (area.flags & kAnnounceOriginGiven) ? nullptr : &area.origin,
        (area.flags & kAnnounceAttrGiven) ? nullptr : &area.attributes);
    area.flags |= kAnnounceFromNodeKnown;
  }
  SquishReadResult result =
      squish.ReadSquishConfig(*config_->squish_cfg, [](std::string_view tag) {
        LogScreen("!Warning: \"%s\" not found !\n", std::string(tag).c_str());
      });
  switch (result) {
    case SquishReadResult::kOk:
      return RunStatus::Continue();
    case SquishReadResult::kCannotOpen:
      LogScreen("!Error: cannot access Squish configuration file(s)\n");
      break;
    case SquishReadResult::kNoAddress:
      LogScreen(
          "!Error in Squish configuration: cannot find Address before Area "
          "definitions\n");
      break;
    default:
      LogScreen("!Error in Squish configuration\n");
      break;
  }
  return RunStatus::Stop(ExitCode::kFatalConfig);
}

RunStatus ConfigReader::CheckAnnounceAreas() {
  std::vector<AnnounceArea>& areas = config_->announce_areas;
  // Areas left without a path (an unknown Squish tag, "-$" for the path)
  // are dropped without a word; their warning, if any, came earlier.
  std::erase_if(areas, [](const AnnounceArea& a) { return !a.path; });
  for (AnnounceArea& area : areas) {
    if (!(area.flags & kAnnounceFromNodeKnown)) {
      LogScreen("!Error: Missing FromNode for %s\n",
                area.tag ? area.tag->c_str() : area.path->c_str());
      return RunStatus::Stop(ExitCode::kFatalConfig);
    }
    if (!(area.flags & kAnnounceToNodeKnown)) area.to_node = area.from_node;
    if (!area.from_name) area.from_name = "ZAM";
    if (!area.to_name) area.to_name = "All";
    if (!area.subject) area.subject = "Latest Uploads";
  }
  return RunStatus::Continue();
}

RunStatus ConfigReader::ReadFileAreaFile() {
  if (!tic_area_cfg_) {
    config_->file_area_file = path_;
    return RunStatus::Continue();
  }
  config_->file_area_file = *tic_area_cfg_;
  config_->separate_file_area_file = true;
  std::unique_ptr<LineReader> reader = OpenConfigFile(*tic_area_cfg_);
  if (reader == nullptr) return NotFound(*tic_area_cfg_);
  ConfigLines lines(reader.get(), kConfigLineSize);
  std::string_view line;
  while (lines.Next(&line)) {
    std::string_view args = line;
    std::string_view keyword = NextWord(&args);
    if (keyword.empty()) continue;
    if (IsFileAreaKeyword(keyword)) {
      (void)ParseFileArea(args, config_);
    } else {
      LogScreen("!Unknown config line: %s\n", RedactLine(line).c_str());
    }
  }
  return RunStatus::Continue();
}

}  // namespace zam
