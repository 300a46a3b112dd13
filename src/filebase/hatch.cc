/*
 * Turns one hatch job into a list of files and runs each through the TIC steps. HatchFiles fills a
 * HatchRequest from the arguments or the first console prompt, lists the matching files once, then
 * calls Hatcher::HatchOne for each, asking for fresh values first when it prompts. HatchOne builds
 * the TIC and the new-file record side by side, then forwards, places and finishes in that order.
 * The TossContext, its number counter and the Hatcher's TicFile are shared by the whole run, so
 * the TIC must be reset for every file.
 */
#include "filebase/hatch.h"

#include <iterator>
#include <string_view>

#include "core/crc32.h"
#include "core/file_ops.h"
#include "core/log.h"
#include "core/path.h"
#include "core/quoted_token.h"
#include "core/wild_match.h"
#include "filebase/file_id_diz.h"
#include "filebase/files_bbs_ops.h"
#include "platform/host.h"
#include "tic/announce_description.h"
#include "tic/log_text.h"
#include "tic/place_in_area.h"
#include "tic/tag_forward.h"
#include "tic/tic_file.h"
#include "tic/tic_number.h"

namespace zam {

namespace {

// Where a description comes from.
enum class Source { kText, kFilesBbs, kDiz };

// The values of one hatch, as given on the command line or typed.
struct HatchRequest {
  std::string pattern;   // the file name or wildcard pattern
  // On the command line this is set once for all matched files; at the console it is asked for
  // each file.
  std::string replaced;  // the file the new one replaces; empty: none
  std::string tag;
  Source desc_source = Source::kText;
  std::string desc;
  // Independent of desc_source: "@BBS @DIZ" takes the short text from files.bbs and the long one
  // from the archive.
  bool ldesc_from_diz = false;
  std::string ldesc;  // lines separated by LF
};

std::string Cut(std::string_view text, size_t max) {
  return std::string(text.substr(0, max));
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ToUpperAscii(c);
  return out;
}

// Returns a view into `text`, so the caller's string must outlive it. For " a b " the first kept
// index is 1 and the last 3, giving length 3 and "a b"; text of blanks only gives an empty view.
std::string_view Trim(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\n\r");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t\n\r") - start + 1);
}

// The mask drops flags such as kPlaceIgnoreReplaces, so the letter depends on the place mode
// alone. Callers print it before "atch", "atching" or "ATCH" to form the command word.
char ModeLetter(uint8_t mode) {
  switch (mode & kPlaceModeMask) {
    case kPlaceCopy:
      return 'C';
    case kPlaceMove:
      return 'M';
    default:
      return 'H';
  }
}

// The files `pattern` names: regular files of its directory matching its
// file-name part. *dir gets the directory of the absolute pattern.
std::vector<DirEntry> MatchingFiles(std::string_view pattern,
                                    std::string* dir) {
  const std::string full = FullPath(pattern);
  *dir = std::string(DirectoryPart(full));
  const std::string_view name = FileNamePart(full);
  // A pattern ending in its directory names no file; *dir is set even so.
  if (name.empty()) return {};
  return FindFiles(*dir, name);
}

// Splits "name/repl" as the header says.
void SplitReplaced(std::string_view arg, HatchRequest* req) {
  // Starts by taking the whole argument as the pattern; each early return keeps that reading. Only
  // the last "/" is tried as the separator, so "in/new.zip/old.zip" can give "in/new.zip" and
  // "old.zip".
  req->pattern = std::string(arg);
  req->replaced.clear();
  const size_t slash = arg.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == arg.size()) return;
  const std::string_view tail = arg.substr(slash + 1);
  if (tail.find('\\') != std::string_view::npos) return;
  const std::string_view head = arg.substr(0, slash);
  // "/new.zip" has nothing before the slash, so it can only be a path.
  if (head.empty()) return;
  std::string dir;
  // The whole argument is looked up first, so an existing file wins over the split. Both lookups
  // use `dir` as scratch; HatchFiles searches again with the final pattern.
  if (!MatchingFiles(arg, &dir).empty()) return;
  if (MatchingFiles(head, &dir).empty()) return;
  req->pattern = std::string(head);
  req->replaced = std::string(tail);
}

bool IsWord(std::string_view arg, std::string_view word) {
  return EqualsNoCase(arg, word);
}

// Reads the command-line arguments into *req. False (logged) on an
// argument error.
bool ReadArguments(std::vector<std::string> args, HatchRequest* req) {
  // `args` must not be empty. It is a copy, so stripping the line end leaves the job's own
  // arguments alone. This comes before SplitReplaced because with a single argument the last one
  // is also the file name, and a trailing CR or LF would spoil the lookup.
  std::string& last = args.back();
  if (!last.empty() && last.back() == '\n') last.pop_back();
  if (!last.empty() && last.back() == '\r') last.pop_back();
  SplitReplaced(args[0], req);
  if (args.size() < 2) {
    LogScreen("!Tag missing !\n");
    return false;
  }
  req->tag = args[1];
  size_t next = 2;
  if (next < args.size()) {
    // "@DIZ" in this place leaves the short description empty, and HatchOne then writes the
    // missing-description text.
    const std::string& d = args[next++];
    if (IsWord(d, "@BBS")) {
      req->desc_source = Source::kFilesBbs;
    } else if (IsWord(d, "@DIZ")) {
      req->ldesc_from_diz = true;
    } else {
      req->desc = d;
    }
  }
  // A second "@DIZ" after the first is not consumed here and ends up as one argument too many.
  if (!req->ldesc_from_diz && next < args.size() &&
      IsWord(args[next], "@DIZ")) {
    req->ldesc_from_diz = true;
    ++next;
  }
  if (next < args.size()) {
    LogScreen("!Too many arguments !\n");
    return false;
  }
  return true;
}

// Asks `prompt` and reads one answer of at most `max` characters. False at
// the end of the input.
bool Ask(const char* prompt, size_t max, std::string* answer) {
  Host& host = CurrentHost();
  host.WriteStdout(prompt);
  if (!host.ReadConsoleLine(answer)) return false;
  // Cutting comes before the CR is dropped, so the CR counts towards `max`.
  if (answer->size() > max) answer->resize(max);
  if (!answer->empty() && answer->back() == '\r') answer->pop_back();
  return true;
}

bool AskFilePattern(uint8_t mode, std::string* pattern) {
  const std::string prompt =
      StringPrintf("\nFile to %catch: ", ModeLetter(mode));
  std::string answer;
  if (!Ask(prompt.c_str(), kHatchPathMax, &answer)) return false;
  std::string_view text = Trim(answer);
  // Quotes let a name hold blanks. Unlike the command line, the answer is not split at "/", since
  // AskForFile asks for the replaced name separately.
  if (!text.empty() && text[0] == '"') {
    *pattern = TakeQuotedToken(&text);
  } else {
    *pattern = std::string(text);
  }
  return true;
}

// The per-file questions. False at the end of the input.
bool AskForFile(uint8_t mode, const std::string& path, HatchRequest* req) {
  CurrentHost().WriteStdout(
      StringPrintf("\n%catching %s\n", ModeLetter(mode), path.c_str()));
  std::string answer;
  if (!Ask("Replaces: ", kHatchAnswerMax, &answer)) return false;
  req->replaced = Cut(Trim(answer), kHatchReplacedMax);
  if (!Ask("Area TAG: ", kHatchAnswerMax, &answer)) return false;
  req->tag = Cut(Trim(answer), kHatchTagMax);
  if (!Ask("Desc: ", kHatchAnswerMax, &answer)) return false;
  req->desc = Cut(answer, kHatchDescMax);
  req->desc_source = Source::kText;
  req->ldesc.clear();
  req->ldesc_from_diz = false;
  CurrentHost().WriteStdout(
      "Long Description; <CR> to accept line, empty line to finish:\n");
  bool full = false;
  for (;;) {
    if (!Ask("", kHatchAnswerMax, &answer)) return false;
    if (answer.empty()) return true;
    // Once the text is full, further lines are still read and dropped up to the empty one;
    // otherwise they would answer the next file's prompts.
    if (full) continue;
    // One character is kept back for the LF, so the text never exceeds kHatchLongDescMax and
    // `room` cannot wrap below zero. With 2000 characters stored, room is 46: a 60-character line
    // is cut to 46, and its LF brings the total to 2047.
    const size_t room = kHatchLongDescMax - 1 - req->ldesc.size();
    if (answer.size() >= room) {
      answer.resize(room);
      full = true;
    }
    req->ldesc += answer;
    req->ldesc += '\n';
  }
}

// Fills `buffer` with `keyword` lines for each line of `text`.
void AddLines(TicLineBuffer& buffer, std::string_view keyword,
              std::string_view text) {
  ForEachTicLine(text, [&](std::string_view line) {
    buffer.Append(std::string(keyword) + " " + std::string(line));
  });
}

struct Hatcher {
  TossContext& ctx;
  const HatchJob& job;
  // Still holds the last file's TIC after HatchOne returns; HatchFiles passes it to the run
  // report.
  TicFile tic;

  // Hatches the file at `path` (found as `name`).
  RunStatus HatchOne(const std::string& path, const std::string& name,
                     const HatchRequest& req) {
    // The record is added before any check, so a file that fails still appears in the list with
    // its reason.
    NewFileRec& rec = ctx.new_files.emplace_back();
    if (job.single_node.has_value()) {
      rec.destination = *job.single_node;
      rec.flags |= kNewFileSingleDestination | kNewFileNotAnnounced;
    }
    tic.Reset();
    tic.replaces = UpperAscii(Cut(req.replaced, kHatchReplacedMax));

    std::string desc = Cut(req.desc, kHatchDescMax);
    if (req.desc_source == Source::kFilesBbs) {
      desc = ReadDescription(path, ctx.continuation());
      // Line feeds become blanks so that an entry of several lines reaches AddLines as one.
      for (char& c : desc)
        if (c == '\n') c = ' ';
    }
    std::string ldesc = Cut(req.ldesc, kHatchLongDescMax);
    if (req.ldesc_from_diz) {
      RunStatus status = ReadDizFromArchive(ctx.config, path, &ldesc);
      // Unlike the per-file errors below, a stop from here ends the whole run.
      if (status.stopped()) return status;
    }
    if (desc.empty()) {
      tic.desc_lines.Append(std::string("Desc ") + kDescriptionMissing);
    } else {
      AddLines(tic.desc_lines, "Desc", desc);
    }
    AddLines(tic.ldesc_lines, "Ldesc", ldesc);
    // Built from the TIC, so both line buffers must be filled by now.
    rec.description = FormatAnnounceDescription(tic);
    // As stored: the flow files name the file in the area by this name,
    // and on a host that tells letter cases apart an upper-cased name
    // would be another file.
    rec.file_name = name;
    rec.area_tag = UpperAscii(Cut(req.tag, kHatchTagMax));
    rec.origin = ctx.config.akas.Main();
    const std::string shown_tag = LogText(rec.area_tag);

    FileInfo info;
    // The file may have vanished since the directory was listed, for instance while the console
    // questions were being answered.
    if (CurrentHost().Stat(path, &info) != IoError::kOk || info.is_directory) {
      rec.size = -1;
      rec.status = TicStatus::kMissingFile;
      LogScreen("!Error: Missing Hatch File %s (Area %s)\n", path.c_str(),
                shown_tag.c_str());
      return RunStatus::Continue();
    }
    rec.size = static_cast<int64_t>(info.size);
    // The checksum has to be in the TIC before TagForward and PlaceInArea get it.
    if (!FileCrc32(path, &tic.crc)) {
      rec.status = TicStatus::kCannotRead;
      LogScreen("!Error: cannot read %s\n", path.c_str());
      return RunStatus::Continue();
    }
    tic.crc_present = true;
    const FileAreaRec* area = ctx.config.file_areas.FindArea(rec.area_tag);
    if (area == nullptr) {
      rec.status = TicStatus::kUnknownArea;
      LogScreen("!Error: Unknown Area %s\n", shown_tag.c_str());
      return RunStatus::Continue();
    }
    // The area's own address takes precedence over the main one set above.
    if (area->aka.has_value()) rec.origin = *area->aka;
    LogScreen((area->quote_flags & kAreaTagHasBlanks) != 0
                  ? "*%cATCH: \"%s\" %s %llu\n"
                  : "*%cATCH: %s %s %llu\n",
              ModeLetter(job.mode), LogText(area->tag).c_str(),
              LogText(rec.file_name).c_str(),
              static_cast<unsigned long long>(rec.size));

    // A file that stays gives TagForward an empty directory instead of the area's path.
    const bool stays = (job.mode & kPlaceModeMask) == kPlaceStay;
    std::vector<PendingTagForward> same_dir_copies;
    // With a single destination the whole tag-forwarding step is skipped and `same_dir_copies`
    // stays empty.
    if (!job.single_node.has_value()) {
      TicStatus copy_status = TicStatus::kAccepted;
      switch (TagForward(ctx, &tic, rec, path, stays ? "" : area->path,
                         &same_dir_copies, &copy_status)) {
        case TagForwardResult::kDone:
          break;
        case TagForwardResult::kFailed:
          // Not placed: it must not be announced as such.
          rec.status = copy_status;
          return RunStatus::Continue();
        case TagForwardResult::kNoOutbound:
          return RunStatus::Stop(ExitCode::kFatalConfig);
      }
    }
    // Comes after TagForward, which still needs the file at `path`; a move would take it away.
    switch (PlaceInArea(ctx, *area, &tic, &rec, path, job.mode)) {
      case PlaceResult::kPlaced:
        break;
      case PlaceResult::kFailed:
        return RunStatus::Continue();
      case PlaceResult::kNoOutbound:
        return RunStatus::Stop(ExitCode::kFatalConfig);
    }
    // Gets the file's path inside the area, so it has to follow PlaceInArea.
    if (FinishTagForward(ctx, &tic, JoinPath(area->path, name),
                         same_dir_copies) == TagForwardResult::kNoOutbound)
      return RunStatus::Stop(ExitCode::kFatalConfig);
    return RunStatus::Continue();
  }
};

}  // namespace

// Argument errors and an empty match return Continue, so only console end, a needed but absent
// CompressCfg or a stop from HatchOne reaches the caller as a stop.
RunStatus HatchFiles(Config& config, const Outbound& outbound,
                     const HatchJob& job, NewFileList* new_files) {
  HatchRequest req;
  const bool prompting = job.args.empty();
  if (prompting) {
    if (!AskFilePattern(job.mode, &req.pattern))
      return RunStatus::Stop(ExitCode::kHatchInput);
  } else {
    if (!ReadArguments(job.args, &req)) return RunStatus::Continue();
    if (req.ldesc_from_diz && !config.compress_cfg.has_value()) {
      LogScreen("!CompressCfg not defined !\n");
      return RunStatus::Stop(ExitCode::kHatchInput);
    }
  }

  std::string dir;
  // The list is complete before the first file is handled, so files moved or copied into the
  // searched directory during the run are not picked up.
  const std::vector<DirEntry> found = MatchingFiles(req.pattern, &dir);
  if (found.empty()) {
    LogScreen("!\nNo \"%s\" found to hatch !\n\n",
              LogText(FullPath(req.pattern)).c_str());
    return RunStatus::Continue();
  }

  TicNumberCounter numbers;
  TossContext ctx{config, outbound, numbers, *new_files};
  ctx.report = job.report;
  Hatcher hatcher{ctx, job, {}};
  int count = 0;
  for (const DirEntry& entry : found) {
    const std::string path = JoinPath(dir, entry.name);
    // Questions come just before each file's own hatch. If input ends at the third file, the first
    // two are already done and stay so.
    if (prompting && !AskForFile(job.mode, path, &req))
      return RunStatus::Stop(ExitCode::kHatchInput);
    ++count;
    if (job.report != nullptr) job.report->BeginFile();
    // HatchOne appends at the end, so the old size is the index of this file's record: with 4
    // records before, the new one is at index 4.
    const size_t before = new_files->size();
    RunStatus status = hatcher.HatchOne(path, entry.name, req);
    if (job.report != nullptr && new_files->size() > before) {
      job.report->AddFile("", *std::next(new_files->begin(), before),
                          hatcher.tic);
    }
    // Checked after the report, so the file that stopped the run is still listed there.
    if (status.stopped()) return status;
  }
  LogScreen("*\n%d file(s) hatched\n\n", count);
  return RunStatus::Continue();
}

}  // namespace zam
