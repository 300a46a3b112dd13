// The statement table and the handlers of the global statements.
#include <optional>
#include <string>
#include <utility>

#include "config/config_reader.h"
#include "config/config_text.h"
#include "core/file_ops.h"
#include "core/log.h"
#include "core/path.h"
#include "core/wild_match.h"
#include "platform/host.h"

namespace zam {

using Verdict = ConfigReader::Verdict;

// The table is built on the first call and shared by every reader. Its order is the order of
// trial: a handler that answers kNotMine passes the line on to the entries after it, so moving an
// entry can change who gets a line. MaxAreaAdd and MaxAreaCompile share one handler, because that
// module receives the whole line, keyword included.
const std::vector<ConfigReader::TableEntry>& ConfigReader::Table() {
  using E = TableEntry;
  static const std::vector<TableEntry> table = {
      {"StatusLog", &ConfigReader::StatusLog, E::kKeyword},
      {"SquishCfg", &ConfigReader::SquishCfg, E::kKeyword},
      {"MaxPrm", &ConfigReader::MaxPrm, E::kKeyword},
      {"CompressCfg", &ConfigReader::CompressCfg, E::kKeyword},
      {"FileBaseUpdate", &ConfigReader::FileBaseUpdate, E::kKeyword},
      {"UniqueDmpLine", &ConfigReader::UniqueDmpLine, E::kKeyword},
      {"MsgSize", &ConfigReader::MsgSize, E::kKeyword},
      {"MultiLineDesc", &ConfigReader::MultiLineDesc, E::kKeyword},
      {"EchoTossLog", &ConfigReader::EchoTossLogHook, E::kHook},
      {"FileBone", &ConfigReader::FileBoneHook, E::kHook},
      {"ForwardWildReq", &ConfigReader::ForwardWildReq, E::kKeyword},
      {"AreaDescWrap", &ConfigReader::DescWrapperHook, E::kHook},
      {"MaxAreaAdd", &ConfigReader::MaxAreaHook, E::kHook},
      {"MaxAreaCompile", &ConfigReader::MaxAreaHook, E::kHook},
      {"OutBound", &ConfigReader::OutBound, E::kKeyword},
      {"TicHold", &ConfigReader::TicHold, E::kKeyword},
      {"NewAreasPath", &ConfigReader::NewAreasPath, E::kKeyword},
      {"NewAreasFrom", &ConfigReader::NewAreasFrom, E::kKeyword},
      {"DescStart", &ConfigReader::DescStart, E::kKeyword},
      {"NoReplace", &ConfigReader::NoReplace, E::kKeyword},
      {"CheckCRC", &ConfigReader::CheckCrc, E::kKeyword},
      {"NoRaidBeforeHatch", &ConfigReader::NoRaidBeforeHatch, E::kKeyword},
      {"NoSecure", &ConfigReader::NoSecure, E::kKeyword},
      {"Touch", &ConfigReader::Touch, E::kKeyword},
      {"KillDate", &ConfigReader::KillDate, E::kKeyword},
      {"BusyFlags", &ConfigReader::BusyFlags, E::kKeyword},
      {"NetFile", &ConfigReader::NetFile, E::kKeyword},
      {"Address", &ConfigReader::Address, E::kKeyword},
      {"FromNode", &ConfigReader::FromNode, E::kKeyword},
      {"ToNode", &ConfigReader::ToNode, E::kKeyword},
      {"From", &ConfigReader::From, E::kKeyword},
      {"To", &ConfigReader::To, E::kKeyword},
      {"Subj", &ConfigReader::Subj, E::kKeyword},
      {"Origin", &ConfigReader::Origin, E::kKeyword},
      {"Attr", &ConfigReader::Attr, E::kKeyword},
      {"HighAsciiOk", &ConfigReader::HighAsciiOk, E::kKeyword},
      {"Prefix", &ConfigReader::Prefix, E::kKeyword},
      {"Suffix", &ConfigReader::Suffix, E::kKeyword},
      {"AreaPath", &ConfigReader::AreaPath, E::kKeyword},
      {"AreaTag", &ConfigReader::AreaTag, E::kKeyword},
      {"Announce", &ConfigReader::Announce, E::kAfterArea},
      {"NoAnnounce", &ConfigReader::NoAnnounce, E::kAfterArea},
      {"AutoLink", &ConfigReader::AutoLink, E::kKeyword},
      {"NetMail", &ConfigReader::NetMail, E::kKeyword},
      {"KillReceived", &ConfigReader::KillReceived, E::kKeyword},
      {"HelpFile", &ConfigReader::HelpFile, E::kKeyword},
      {"ProtArea", &ConfigReader::ProtArea, E::kKeyword},
      {"TagFwd", &ConfigReader::TagFwd, E::kKeyword},
      {"FileLink", &ConfigReader::FileLink, E::kKeyword},
  };
  return table;
}

// Derived from Table(), so a new statement needs no second list and the order stays the same. The
// views point at the table's string literals and stay valid for the whole run.
const std::vector<std::string_view>& ConfigStatementKeywords() {
  static const std::vector<std::string_view> keywords = [] {
    std::vector<std::string_view> list;
    for (const ConfigReader::TableEntry& e : ConfigReader::Table()) {
      list.push_back(e.keyword);
    }
    return list;
  }();
  return keywords;
}

// A kWrong line counts as taken: it belonged to the module, is reported here, and reading goes on.
// Only kNotMine lets the following entries try the line.
Verdict ConfigReader::ModuleStatement(StatementResult result,
                                      const Statement& s) {
  if (result == StatementResult::kWrong) CfgError(s);
  return result == StatementResult::kNotMine ? Verdict::kNotMine
                                             : Verdict::kTaken;
}

// A missing file name is reported and passed over, but a log that cannot be opened ends the run.
Verdict ConfigReader::StatusLog(Statement& s) {
  std::optional<std::string> file = NextToken(&s.args);
  if (!file) {
    CfgError(s);
    return Verdict::kTaken;
  }
  // The first of -l and StatusLog opens the log; later ones are ignored.
  // Whether it is one of the configuration files is known only when they
  // are all read: until then the log holds its lines.
  if (Log().is_open()) return Verdict::kTaken;
  if (!Log().Open(*file)) {
    CurrentHost().WriteStdout(
        StringPrintf("\nError opening %s !\n\n", file->c_str()));
    // kFatal carries no code of its own, so the code is set before returning it; otherwise the run
    // would end with the default kFatalConfig.
    fatal_code_ = ExitCode::kLogOpen;
    return Verdict::kFatal;
  }
  return Verdict::kTaken;
}

Verdict ConfigReader::SquishCfg(Statement& s) {
  std::optional<std::string> file = NextToken(&s.args);
  if (!file) {
    CfgError(s);
  } else {
    // This comes before the move below, after which `file` can no longer be relied on to hold the
    // name.
    Log().Protect(*file);
    config_->squish_cfg = std::move(file);
  }
  return Verdict::kTaken;
}

// The first value is kept and a later one only draws a warning. A FileBaseUpdate line read earlier
// may already have filled max_prm from the MAXIMUS variable; a MaxPrm after it then counts as the
// duplicate.
Verdict ConfigReader::MaxPrm(Statement& s) {
  std::optional<std::string> file = NextToken(&s.args);
  if (!file) {
    CfgError(s);
  } else if (config_->max_prm) {
    LogScreen("!Warning: Duplicate specification for MaxPrm\n");
  } else {
    config_->max_prm = std::move(file);
  }
  return Verdict::kTaken;
}

// Unlike MaxPrm, the last statement wins. A line without a name is reported and leaves the earlier
// value in place.
Verdict ConfigReader::CompressCfg(Statement& s) {
  std::optional<std::string> file = NextToken(&s.args);
  if (!file) {
    CfgError(s);
  } else {
    config_->compress_cfg = std::move(file);
  }
  return Verdict::kTaken;
}

// Needs a Max.Prm name at the moment it is read: from a MaxPrm statement above it, else from a
// non-empty MAXIMUS variable, which is then stored as if it had been configured. With neither, the
// update stays off and the run goes on.
Verdict ConfigReader::FileBaseUpdate(Statement& s) {
  if (!config_->max_prm) {
    std::optional<std::string> env = CurrentHost().GetEnv("MAXIMUS");
    if (env && !env->empty()) config_->max_prm = std::move(env);
  }
  if (config_->max_prm) {
    config_->file_base_update = true;
  } else {
    CfgError(s);
    LogScreen(
        "!Missing Max.Prm specification (MAXIMUS env. var. or MaxPrm "
        "statement).\n");
  }
  return Verdict::kTaken;
}

Verdict ConfigReader::UniqueDmpLine(Statement&) {
  config_->unique_dmp_line |= 1;
  return Verdict::kTaken;
}

Verdict ConfigReader::MsgSize(Statement& s) {
  int32_t size = 0;
  // A missing, unreadable or too small number gives the minimum: `MsgSize 4000` stores 8192.
  // Without any MsgSize statement the default of 12288 stays.
  if (!ReadDecimal(&s.args, &size) || size < 8192) size = 8192;
  config_->msg_size = size;
  return Verdict::kTaken;
}

// The count is required, the character optional: `MultiLineDesc 3 >` stores 3 and '>', while
// `MultiLineDesc 3` keeps the character set before, a blank by default. Only the first character
// of the second word counts.
Verdict ConfigReader::MultiLineDesc(Statement& s) {
  int32_t count = 0;
  if (!ReadDecimal(&s.args, &count)) {
    CfgError(s);
    return Verdict::kTaken;
  }
  config_->multi_line_desc_count = count;
  SkipBlanks(&s.args);
  if (!s.args.empty()) config_->multi_line_desc_char = s.args[0];
  if (count != -1) {
    LogOnly(":Using MultiLineDesc %d '%c'", count,
            config_->multi_line_desc_char);
  }
  return Verdict::kTaken;
}

// This module answers with a plain bool, so there is no kWrong to report and ModuleStatement is
// not used: a refused line goes on to the next entry.
Verdict ConfigReader::EchoTossLogHook(Statement& s) {
  return config_->echo_toss_log.ParseStatement(s.line) ? Verdict::kTaken
                                                       : Verdict::kNotMine;
}

Verdict ConfigReader::FileBoneHook(Statement& s) {
  return ModuleStatement(config_->file_bone.ParseStatement(s.line), s);
}

Verdict ConfigReader::ForwardWildReq(Statement&) {
  config_->forward_wild_req = true;
  return Verdict::kTaken;
}

Verdict ConfigReader::DescWrapperHook(Statement& s) {
  return ModuleStatement(config_->desc_wrapper.ParseStatement(s.line), s);
}

Verdict ConfigReader::MaxAreaHook(Statement& s) {
  return ModuleStatement(config_->max_area.ParseStatement(s.line), s);
}

// An Address must come first, because the zone check below compares with the main address. The
// errors here are all fatal.
Verdict ConfigReader::OutBound(Statement& s) {
  if (config_->akas.empty()) {
    LogScreen("!Address must be defined before OutBound !\n");
    return FatalExit();
  }
  std::optional<std::string> dir = NextToken(&s.args, kTokenStripBackslash);
  if (!dir) return Fatal(s);
  int32_t zone = 0;
  if (!ReadDecimal(&s.args, &zone)) zone = 0;
  // The first OutBound serves the main zone; the others name their zone.
  if (config_->outbounds.empty()
          ? zone != 0
          : zone == 0 || zone == config_->akas.Main().zone) {
    return Fatal(s);
  }
  // Inserted at the front, so the zone-0 entry stays last. OutboundFor finds the main zone through
  // it as the fallback.
  config_->outbounds.insert(
      config_->outbounds.begin(),
      OutboundEntry{std::move(*dir), static_cast<int16_t>(zone)});
  return Verdict::kTaken;
}

Verdict ConfigReader::TicHold(Statement& s) {
  std::optional<std::string> dir =
      NextToken(&s.args, kTokenAddBackslash | kTokenMakeDirectory);
  if (!dir) return Fatal(s);
  config_->tic_hold = std::move(dir);
  return Verdict::kTaken;
}

Verdict ConfigReader::NewAreasPath(Statement& s) {
  std::optional<std::string> dir =
      NextToken(&s.args, kTokenAddBackslash | kTokenMakeDirectory);
  if (!dir) return Fatal(s);
  config_->new_areas_path = std::move(*dir);
  return Verdict::kTaken;
}

// Reads the uplink's address, then an optional #AKA, then options starting with '-', then the
// directory, in that fixed order. Only a bad address drops the statement; an unknown AKA or flag
// is reported and the record is still added.
Verdict ConfigReader::NewAreasFrom(Statement& s) {
  std::string_view word = NextWord(&s.args);
  if (word.empty()) return Verdict::kTaken;
  NewAreasFromRec rec;
  if (ParseAddress(word, &rec.from) < 0) {
    CfgError(s);
    return Verdict::kTaken;
  }
  // The messages below quote this copy with the passwords masked, not the raw line.
  const std::string line = RedactLine(s.line);
  if (!s.args.empty() && s.args[0] == '#') {
    // The word starts with '#', so substr(1) leaves just the address to look up. Only an address
    // in the AKA table at this point is found, so its Address line must stand above.
    if (const FidoAddress* aka =
            config_->akas.FindAka(NextWord(&s.args).substr(1))) {
      rec.aka = *aka;
    } else {
      LogScreen("!Cfg Error: undefined AKA in \"%s\"\n", line.c_str());
    }
  }
  while (!s.args.empty() && s.args[0] == '-') {
    auto bad_flag = [&line](char c) {
      LogScreen("!Cfg Error: undefined flag %c in \"%s\"\n", c, line.c_str());
    };
    if (ParseDaysOption(NextWord(&s.args), &rec.days, bad_flag)) {
      rec.flags |= kNewAreasPassthru;
    }
  }
  std::optional<std::string> dir =
      NextToken(&s.args, kTokenAddBackslash | kTokenMakeDirectory);
  // The default is copied now: a NewAreasPath further down does not reach this record, and with
  // none so far the directory stays empty.
  rec.directory = dir ? std::move(*dir) : config_->new_areas_path;
  config_->new_areas_from.push_back(std::move(rec));
  return Verdict::kTaken;
}

// The text comes first and the masks after it: `DescStart Info *.zip *.arj` stores the text Info
// with two masks.
Verdict ConfigReader::DescStart(Statement& s) {
  std::optional<std::string> text = NextToken(&s.args);
  // A DescStart without its text would match every description with
  // nothing to look for; it is left out.
  if (!text) return Verdict::kTaken;
  DescStartRec rec;
  rec.text = std::move(*text);
  PrependTokens(&s.args, &rec.masks);
  config_->desc_starts.push_back(std::move(rec));
  return Verdict::kTaken;
}

Verdict ConfigReader::NoReplace(Statement& s) {
  PrependTokens(&s.args, &config_->no_replace);
  return Verdict::kTaken;
}

Verdict ConfigReader::CheckCrc(Statement&) {
  config_->check_crc = true;
  return Verdict::kTaken;
}

Verdict ConfigReader::NoRaidBeforeHatch(Statement&) {
  config_->no_raid_before_hatch = true;
  return Verdict::kTaken;
}

Verdict ConfigReader::NoSecure(Statement&) {
  config_->secure = false;
  return Verdict::kTaken;
}

// Bits add up over words and statements, so `Touch Write` followed by `Touch Creation` sets both.
// An unknown word is reported and the rest of the line still counts.
Verdict ConfigReader::Touch(Statement& s) {
  for (std::string_view word = NextWord(&s.args); !word.empty();
       word = NextWord(&s.args)) {
    if (EqualsNoCase(word, "Write")) {
      config_->touch |= kTouchWrite;
    } else if (EqualsNoCase(word, "Creation")) {
      config_->touch |= kTouchCreation;
    } else {
      CfgError(s);
    }
  }
  // A bare Touch, or one with only unknown words, means Creation, but not when an earlier
  // statement already set a bit.
  if (config_->touch == 0) config_->touch = kTouchCreation;
  return Verdict::kTaken;
}

// Without a word the statement selects Creation. An unknown word is reported and leaves the
// earlier choice unchanged.
Verdict ConfigReader::KillDate(Statement& s) {
  std::string_view word = NextWord(&s.args);
  if (word.empty() || EqualsNoCase(word, "Creation")) {
    config_->kill_date = kKillDateCreation;
  } else if (EqualsNoCase(word, "Write")) {
    config_->kill_date = kKillDateWrite;
  } else {
    CfgError(s);
  }
  return Verdict::kTaken;
}

Verdict ConfigReader::BusyFlags(Statement&) {
  config_->busy_flags = true;
  return Verdict::kTaken;
}

// An inbound directory has to exist already; unlike those of TicHold and NewAreasPath it is not
// created. A missing one is reported and left out of the list.
Verdict ConfigReader::NetFile(Statement& s) {
  std::optional<std::string> dir = NextToken(&s.args, kTokenAddBackslash);
  if (!dir) {
    CfgError(s);
  } else if (DirExists(*dir)) {
    config_->net_files.push_back(std::move(*dir));
  } else {
    LogScreen("!NetFile %s does not exist !\n", dir->c_str());
  }
  return Verdict::kTaken;
}

// The first address that parses becomes the main one, which OutBound and NetMail use as soon as
// they are read. A bad address is only reported here, but if none has been accepted by then, those
// statements end the run.
Verdict ConfigReader::Address(Statement& s) {
  std::string_view word = NextWord(&s.args);
  FidoAddress address;
  if (word.empty() || ParseAddress(word, &address) < 0) {
    CfgError(s);
  } else {
    config_->akas.Add(address);
  }
  return Verdict::kTaken;
}

Verdict ConfigReader::AutoLink(Statement& s) {
  PrependTokens(&s.args, &config_->auto_link_names);
  return Verdict::kTaken;
}

Verdict ConfigReader::NetMail(Statement& s) {
  std::optional<std::string> path = NextToken(&s.args, kTokenAddBackslash);
  if (!path) {
    CfgError(s);
    return Verdict::kTaken;
  }
  if (config_->akas.empty()) {
    LogScreen("!Address must be defined before NetMail !\n");
    return FatalExit();
  }
  // The area starts as a *.MSG directory under the main address; the options below change that.
  NetMailArea area{std::move(*path), kAreaTypeMsg, config_->akas.Main()};
  for (std::string_view word = NextWord(&s.args); !word.empty();
       word = NextWord(&s.args)) {
    if (word == "-$") {
      area.type = kAreaTypeSquish;
      // A Squish area is named by its base file name, not by a directory, so the separator
      // NextToken added has to come off again.
      area.path = StripBackslash(area.path);
    } else if (word.starts_with("-p")) {
      // `-p2:280/1` has no blank after -p, so the address begins at the third character. A bad
      // address or an unknown word is fatal, while a missing path above is only reported.
      if (ParseAddress(word.substr(2), &area.address) < 0) return Fatal(s);
    } else {
      return Fatal(s);
    }
  }
  // Statement order is kept, and NetmailAreaForZone depends on it: the first NetMail area serves
  // zones that have none of their own.
  config_->netmail_areas.push_back(std::move(area));
  return Verdict::kTaken;
}

Verdict ConfigReader::KillReceived(Statement&) {
  config_->kill_received = true;
  return Verdict::kTaken;
}

Verdict ConfigReader::HelpFile(Statement& s) {
  if (std::optional<std::string> file = NextToken(&s.args)) {
    config_->help_file = std::move(file);
  }
  return Verdict::kTaken;
}

// A line without a mask is ignored without a message. A mask alone is stored with level 0 and no
// keys.
Verdict ConfigReader::ProtArea(Statement& s) {
  std::optional<std::string> mask = NextToken(&s.args);
  if (!mask) return Verdict::kTaken;
  ProtAreaRec rec;
  rec.mask = std::move(*mask);
  std::string_view word = NextWord(&s.args);
  if (!word.empty()) ParseLevelKeys(word, &rec.level, &rec.keys);
  config_->prot_areas.push_back(std::move(rec));
  return Verdict::kTaken;
}

// The parser's result is dropped, so a line it cannot use neither ends the run nor reaches another
// entry. The same holds for FileLink below.
Verdict ConfigReader::TagFwd(Statement& s) {
  (void)ParseTagFwd(s.args, config_);
  return Verdict::kTaken;
}

Verdict ConfigReader::FileLink(Statement& s) {
  (void)ParseFileLink(s.args, config_);
  return Verdict::kTaken;
}

}  // namespace zam
