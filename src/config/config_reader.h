// The reader behind ReadConfiguration: the statement table with its
// handlers, the section states of the main file, and the work done after
// it (Squish resolution, announcement checks, the FileArea file).
//
// Internal to src/config/; other code calls ReadConfiguration.
#ifndef ZAM_CONFIG_CONFIG_READER_H_
#define ZAM_CONFIG_CONFIG_READER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/config_text.h"
#include "core/exit_code.h"

namespace zam {

// The keywords of the statement table in the order they are tried.
const std::vector<std::string_view>& ConfigStatementKeywords();

class ConfigReader {
 public:
  // `config` is filled in place and must outlive the reader.
  ConfigReader(std::string_view path, Config* config);

  // Reads the main file and does the work after it.
  RunStatus Read();

  // One prepared line and its text after the keyword.
  struct Statement {
    std::string_view line;  // the whole prepared line, for messages
    std::string_view args;  // after the keyword, blanks skipped
  };
  // What a handler did with its line.
  enum class Verdict {
    kTaken,    // handled (errors already reported)
    kNotMine,  // not this statement: the next one is tried
    kFatal,    // the run ends with fatal_code_
  };
  using Handler = Verdict (ConfigReader::*)(Statement& s);
  struct TableEntry {
    const char* keyword;
    Handler handler;
    // Every entry is tried when the first word is its keyword. kHook: the
    // whole line goes to a module that parses its own statement (and may
    // still refuse it); kAfterArea: a statement only after the first
    // AreaPath or AreaTag.
    enum Kind { kKeyword, kHook, kAfterArea } kind;
  };
  static const std::vector<TableEntry>& Table();

 private:
  enum class Section { kGlobal, kFileAreas, kSeparate };

  RunStatus ReadMainFile();
  RunStatus HandleLine(std::string_view line);
  RunStatus PostProcess();
  RunStatus ResolveSquishAreas();
  RunStatus CheckAnnounceAreas();
  RunStatus ReadFileAreaFile();

  // "!Cfg Error: %s" with the line (passwords masked).
  void CfgError(const Statement& s);
  // CfgError and exit code 6.
  Verdict Fatal(const Statement& s);
  // Exit code 6, after the caller wrote its message.
  Verdict FatalExit();
  // The verdict on a line a module parsed itself (a hook entry); kWrong is
  // reported with CfgError.
  Verdict ModuleStatement(StatementResult result, const Statement& s);

  // The announcement area later statements fill: the template until the
  // first AreaPath or AreaTag, then the latest area.
  AnnounceArea& CurrentArea();
  Verdict NewAnnounceArea(Statement& s, std::optional<std::string> tag);

  // Global statements (config_statements.cc).
  Verdict StatusLog(Statement& s);
  Verdict SquishCfg(Statement& s);
  Verdict MaxPrm(Statement& s);
  Verdict CompressCfg(Statement& s);
  Verdict FileBaseUpdate(Statement& s);
  Verdict UniqueDmpLine(Statement& s);
  Verdict MsgSize(Statement& s);
  Verdict MultiLineDesc(Statement& s);
  Verdict EchoTossLogHook(Statement& s);
  Verdict FileBoneHook(Statement& s);
  Verdict ForwardWildReq(Statement& s);
  Verdict DescWrapperHook(Statement& s);
  Verdict MaxAreaHook(Statement& s);
  Verdict OutBound(Statement& s);
  Verdict TicHold(Statement& s);
  Verdict NewAreasPath(Statement& s);
  Verdict NewAreasFrom(Statement& s);
  Verdict DescStart(Statement& s);
  Verdict NoReplace(Statement& s);
  Verdict CheckCrc(Statement& s);
  Verdict HoldEarlyTic(Statement& s);
  Verdict RunReport(Statement& s);
  Verdict NoRaidBeforeHatch(Statement& s);
  Verdict NoSecure(Statement& s);
  Verdict Touch(Statement& s);
  Verdict KillDate(Statement& s);
  Verdict BusyFlags(Statement& s);
  Verdict NetFile(Statement& s);
  Verdict Address(Statement& s);
  Verdict AutoLink(Statement& s);
  Verdict NetMail(Statement& s);
  Verdict KillReceived(Statement& s);
  Verdict HelpFile(Statement& s);
  Verdict ProtArea(Statement& s);
  Verdict TagFwd(Statement& s);
  Verdict FileLink(Statement& s);

  // Announcement statements (announce_statements.cc).
  Verdict FromNode(Statement& s);
  Verdict ToNode(Statement& s);
  Verdict From(Statement& s);
  Verdict To(Statement& s);
  Verdict Subj(Statement& s);
  Verdict Origin(Statement& s);
  Verdict Attr(Statement& s);
  Verdict HighAsciiOk(Statement& s);
  Verdict Prefix(Statement& s);
  Verdict Suffix(Statement& s);
  Verdict AreaPath(Statement& s);
  Verdict AreaTag(Statement& s);
  Verdict Announce(Statement& s);
  Verdict NoAnnounce(Statement& s);

  std::string path_;
  Config* config_;
  Section section_ = Section::kGlobal;
  std::optional<std::string> tic_area_cfg_;
  AnnounceArea template_;
  ExitCode fatal_code_ = ExitCode::kFatalConfig;
};

}  // namespace zam

#endif  // ZAM_CONFIG_CONFIG_READER_H_
