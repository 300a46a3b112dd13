#include "tic/toss_inbound.h"

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/file_names.h"
#include "core/file_ops.h"
#include "core/log.h"
#include "core/path.h"
#include "core/wild_match.h"
#include "filebase/files_bbs.h"
#include "filebase/files_bbs_index.h"
#include "filebase/files_bbs_ops.h"
#include "platform/host.h"
#include "tic/forward.h"
#include "tic/log_text.h"
#include "tic/new_area.h"
#include "tic/place_in_area.h"
#include "tic/tag_forward.h"
#include "tic/tic_file_lookup.h"
#include "tic/tic_file_name.h"
#include "tic/tic_reader.h"
#include "tic/tic_status.h"

namespace zam {

namespace {

// The base name of a TIC path: no directory, no extension.
std::string BaseName(std::string_view path) {
  std::string_view name = FileNamePart(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

// Why the TIC's "File" value cannot be used as the name of a file in the
// inbound and the area; nullptr when it can.
const char* FileNameProblem(std::string_view file_name,
                            std::string_view tic_name) {
  // Moving it would carry the TIC itself into the area.
  if (EqualsNoCase(file_name, tic_name)) return "names the TIC itself";
  const FileNameFault fault = CheckTicFileName(file_name);
  if (fault != FileNameFault::kNone) return FileNameFaultText(fault);
  return nullptr;
}

// A regular file under its own name: no symbolic link, directory, device,
// FIFO or socket.
bool IsPlainFile(const FileInfo& info) {
  return !info.is_symlink && !info.is_directory && !info.is_device &&
         !info.is_special;
}

TicStatus SenderStatus(SenderCheck check) {
  switch (check) {
    case SenderCheck::kPasswordMismatch:
      return TicStatus::kPasswordMismatch;
    case SenderCheck::kNotLinked:
      return TicStatus::kSenderNotLinked;
    case SenderCheck::kReceiveOnly:
      return TicStatus::kSenderReceiveOnly;
    case SenderCheck::kAccepted:
      break;
  }
  return TicStatus::kAccepted;
}

// The area the TIC names, or the reason there is none (kUnknownArea,
// kNoCreateAuthorization, kCannotCreateArea); *created when it was made
// for this TIC.
FileAreaRec* FindOrCreateArea(TossContext& ctx, const TicFile& tic,
                              const NewFileRec& rec, TicStatus* error,
                              bool* created) {
  *created = false;
  if (FileAreaRec* area = ctx.config.file_areas.FindArea(rec.area_tag)) {
    return area;
  }
  if (ctx.config.new_areas_from.empty()) {
    *error = TicStatus::kUnknownArea;
    return nullptr;
  }
  for (const NewAreasFromRec& from : ctx.config.new_areas_from) {
    if (from.from != tic.from) continue;
    // Anyone can write an uplink's address into a TIC: only its password
    // may make us create an area and rewrite the configuration.
    const FileLinkRec* uplink = ctx.config.file_links.FindLink(from.from);
    if (ctx.config.secure && uplink != nullptr &&
        !EqualsNoCase(uplink->password, tic.pw)) {
      *error = TicStatus::kPasswordMismatch;
      return nullptr;
    }
    FileAreaRec* area = CreateNewArea(ctx, rec.area_tag, from);
    if (area == nullptr) {
      *error = TicStatus::kCannotCreateArea;
      return nullptr;
    }
    *created = true;
    return area;
  }
  *error = TicStatus::kNoCreateAuthorization;
  return nullptr;
}

// The area a killed run already moved this TIC's file into, judged by the
// CRC the TIC states; null when it is not so (or cannot be told).
const FileAreaRec* AreaHoldingFile(const TossContext& ctx, const TicFile& tic,
                                   const NewFileRec& rec, FileInfo* info) {
  if (!tic.crc_present) return nullptr;
  const FileAreaRec* area = ctx.config.file_areas.FindArea(rec.area_tag);
  if (area == nullptr) return nullptr;
  if (CheckSender(ctx.config.file_links, *area, tic.from, tic.pw) !=
      SenderCheck::kAccepted) {
    return nullptr;
  }
  const std::string path = JoinPath(area->path, rec.file_name);
  if (CurrentHost().Stat(path, info) != IoError::kOk || info->is_directory) {
    return nullptr;
  }
  uint32_t crc = 0;
  if (!FileCrc32(path, &crc) || crc != tic.crc) return nullptr;
  return area;
}

// Whether a TIC whose file is missing stays in the inbound to wait for it:
// HoldEarlyTic is set, the TIC is younger than its time, and the TIC
// passes the checks that do not need the file (its area is known, or the
// sender may create it; the sender is accepted there unless secure mode
// is off).
bool WaitsForFile(const TossContext& ctx, const TicFile& tic,
                  const NewFileRec& rec, std::string_view tic_path) {
  if (ctx.config.hold_early_tic_hours <= 0) return false;
  FileInfo info;
  if (CurrentHost().Stat(tic_path, &info) != IoError::kOk) return false;
  const int64_t age = CurrentHost().Now() - info.mtime;
  if (age >= int64_t{ctx.config.hold_early_tic_hours} * 3600) return false;
  if (const FileAreaRec* area = ctx.config.file_areas.FindArea(rec.area_tag)) {
    return !ctx.config.secure ||
           CheckSender(ctx.config.file_links, *area, tic.from, tic.pw) ==
               SenderCheck::kAccepted;
  }
  for (const NewAreasFromRec& from : ctx.config.new_areas_from) {
    if (from.from == tic.from) return true;
  }
  return false;
}

void DeleteTic(std::string_view tic_path, std::string_view name) {
  if (!DeleteRetry(tic_path, kRetriesDefault)) {
    LogScreen("!Cannot delete %s\n", std::string(name).c_str());
  }
}

// The rest of a placement a killed run left: without the entry, the links
// may not have got the file yet, so it is forwarded (once more at worst)
// and the entry added; then the TIC goes.
RunStatus FinishPlacedTic(TossContext& ctx, const FileAreaRec& area,
                          TicFile* tic, NewFileRec* rec,
                          std::string_view tic_path, std::string_view name) {
  LogScreen("+%s is already in %s: finishing\n",
            LogText(rec->file_name).c_str(), area.path.c_str());
  if ((area.flags & kAreaPassthru) != 0) rec->flags |= kNewFilePassthru;
  FilesBbsOptions options;
  options.continuation = ctx.continuation();
  FilesBbs list(area.path, options);
  const FindEntryResult found = list.FindEntry(rec->file_name, false, {});
  const bool entry_found =
      found.status == FilesBbsStatus::kOk && found.name_found;
  if (!entry_found) {
    if (ForwardToLinks(ctx, "", area, tic, *rec) ==
        ForwardResult::kNoOutbound) {
      return RunStatus::Stop(ExitCode::kFatalConfig);
    }
    std::vector<PendingTagForward> same_dir;
    SameDirectoryTagForwards(ctx, *rec, area.path, &same_dir);
    if (FinishTagForward(ctx, tic, JoinPath(area.path, rec->file_name),
                         same_dir) == TagForwardResult::kNoOutbound) {
      return RunStatus::Stop(ExitCode::kFatalConfig);
    }
  }
  // The killed run may have been killed inside the write of the entry,
  // leaving its first bytes at the end of the list (a whole name among
  // them makes it look found); they are completed, not left behind.
  FinishPlacedEntry(ctx, area, *tic, *rec, entry_found);
  DeleteTic(tic_path, name);
  return RunStatus::Continue();
}

}  // namespace

SenderCheck CheckSender(const FileLinkTable& links, const FileAreaRec& area,
                        const FidoAddress& from, std::string_view password,
                        std::string* expected) {
  for (const AreaLinkEntry& e : area.links) {
    const FileLinkRec& link = links[e];
    if (link.address != from) continue;
    if (EffectiveDirection(&e, link, area) == kDirectionOut) {
      return SenderCheck::kReceiveOnly;
    }
    if (!EqualsNoCase(password, link.password)) {
      if (expected != nullptr) *expected = link.password;
      return SenderCheck::kPasswordMismatch;
    }
    return SenderCheck::kAccepted;
  }
  return SenderCheck::kNotLinked;
}

bool RenameTicToBad(std::string_view tic_path) {
  const std::string bad = MakeBadTicPath(tic_path);
  const std::string base = BaseName(tic_path);
  LogScreen("#%s.TIC -> %s.BAD\n", base.c_str(), base.c_str());
  if (CurrentHost().Rename(tic_path, bad, /*replace=*/false) != IoError::kOk) {
    LogScreen("!Error: Rename Failed !\n");
    return false;
  }
  return true;
}

RunStatus TossTic(TossContext& ctx, TicFile* tic, std::string_view dir,
                  std::string_view name, const FileInfo* listed) {
  const std::string tic_path = JoinPath(dir, name);
  LogScreen(":Processing: %s\n", tic_path.c_str());
  NewFileRec& rec = ctx.new_files.emplace_back();
  auto refuse = [&](TicStatus status) {
    rec.status = status;
    (void)RenameTicToBad(tic_path);
    return RunStatus::Continue();
  };

  // 1. The TIC itself: a file of the inbound, not a link to one elsewhere
  // nor a FIFO or device that would block or never end. The listing's
  // look at the name stands: a name made a link or a FIFO since is refused
  // by the reader's open, which follows no link and opens no FIFO.
  FileInfo tic_info;
  const bool looked =
      listed != nullptr
          ? (tic_info = *listed, true)
          : CurrentHost().LinkStat(tic_path, &tic_info) == IoError::kOk;
  if (looked && !IsPlainFile(tic_info)) {
    rec.file_name = std::string(name);
    LogScreen("#Error: %s is not a regular file\n", std::string(name).c_str());
    LogScreen("#%s: %s\n", TicStatusText(TicStatus::kBadTicFile),
              std::string(name).c_str());
    return refuse(TicStatus::kBadTicFile);
  }
  if (ReadTicFile(tic_path, ctx.config.secure, tic, &rec) !=
      TicReadResult::kUsable) {
    rec.file_name = std::string(name);
    LogScreen("#%s: %s\n", TicStatusText(TicStatus::kBadTicFile),
              std::string(name).c_str());
    return refuse(TicStatus::kBadTicFile);
  }
  if (const char* problem = FileNameProblem(rec.file_name, name)) {
    // Another system wrote this name; it never becomes a path.
    LogScreen("#Error: File %s %s\n", LogText(rec.file_name).c_str(), problem);
    rec.file_name = std::string(name);
    LogScreen("#%s: %s\n", TicStatusText(TicStatus::kBadTicFile),
              std::string(name).c_str());
    return refuse(TicStatus::kBadTicFile);
  }
  if (!tic->replaces.empty() &&
      CheckTicFileName(tic->replaces) == FileNameFault::kProgramFile) {
    // Deleting it would empty the area's list or destroy a rewrite.
    LogScreen("#Error: Replaces %s %s\n", LogText(tic->replaces).c_str(),
              FileNameFaultText(FileNameFault::kProgramFile));
    rec.file_name = std::string(name);
    LogScreen("#%s: %s\n", TicStatusText(TicStatus::kBadTicFile),
              std::string(name).c_str());
    return refuse(TicStatus::kBadTicFile);
  }
  const std::string shown_file = LogText(rec.file_name);
  const std::string shown_tag = LogText(rec.area_tag);
  const std::string from = FormatAddress(tic->from);

  // 2. Its file, also under a name the mailer gave it.
  LocatedTicFile located = LookUpTicFile(
      dir, rec.file_name,
      tic->crc_present ? std::optional<uint32_t>(tic->crc) : std::nullopt,
      std::nullopt, ctx.config.check_crc);
  if (located.result == TicFileLookup::kRenamed &&
      !TakeRenamedFile(dir, rec.file_name, &located)) {
    // Both files are still there; the next run tries again.
    ctx.new_files.pop_back();
    return RunStatus::Continue();
  }
  const std::string& file_path = located.path;
  FileInfo info = located.info;
  if (located.result == TicFileLookup::kMissing) {
    if (const FileAreaRec* area = AreaHoldingFile(ctx, *tic, rec, &info)) {
      rec.size = static_cast<int64_t>(info.size);
      return FinishPlacedTic(ctx, *area, tic, &rec, tic_path, name);
    }
    rec.size = -1;
    if (WaitsForFile(ctx, *tic, rec, tic_path)) {
      LogScreen("+Waiting for %s (Area %s): %s kept\n", shown_file.c_str(),
                shown_tag.c_str(), std::string(name).c_str());
      if (ctx.report != nullptr) ctx.report->AddWaiting(name, rec, *tic);
      ctx.new_files.pop_back();
      return RunStatus::Continue();
    }
    LogScreen("#Error: Missing File %s (Area %s)\n", shown_file.c_str(),
              shown_tag.c_str());
    return refuse(TicStatus::kMissingFile);
  }
  if (!IsPlainFile(info)) {
    // A link's target lies anywhere on the machine; it is never read,
    // moved or sent.
    LogScreen("#Error: File %s is not a regular file\n", shown_file.c_str());
    rec.file_name = std::string(name);
    LogScreen("#%s: %s\n", TicStatusText(TicStatus::kBadTicFile),
              std::string(name).c_str());
    return refuse(TicStatus::kBadTicFile);
  }
  FileInfo held_info;
  if (const FileAreaRec* held = AreaHoldingFile(ctx, *tic, rec, &held_info)) {
    // This very file was placed by an earlier run that could not delete
    // the inbound copy or the TIC (or was killed first): it is neither
    // placed nor forwarded again.
    rec.size = static_cast<int64_t>(held_info.size);
    const RunStatus status =
        FinishPlacedTic(ctx, *held, tic, &rec, tic_path, name);
    if (CurrentHost().Remove(file_path) != IoError::kOk) {
      LogScreen("!Cannot delete %s\n", file_path.c_str());
    }
    return status;
  }
  rec.size = static_cast<int64_t>(info.size);

  // 3. Its area.
  TicStatus area_error = TicStatus::kUnknownArea;
  bool created = false;
  FileAreaRec* area = FindOrCreateArea(ctx, *tic, rec, &area_error, &created);
  if (area == nullptr) {
    LogScreen("#Error: %s %s from %s\n", TicStatusText(area_error),
              shown_tag.c_str(), from.c_str());
    return refuse(area_error);
  }
  if (created) {
    rec.flags |= kNewFileAreaCreated;
    NewFileRec note = rec;
    note.description = StringPrintf("Area %s Created by %s",
                                    rec.area_tag.c_str(), from.c_str());
    note.status = TicStatus::kAreaCreatedNote;
    ctx.new_files.push_back(std::move(note));
    LogScreen("#Area %s Created by %s\n", shown_tag.c_str(), from.c_str());
  }
  if ((area->flags & kAreaPassthru) != 0) rec.flags |= kNewFilePassthru;
  LogScreen((area->quote_flags & kAreaTagHasBlanks) != 0
                ? "*RCV: \"%s\" %s %llu %s\n"
                : "*RCV: %s %s %llu %s\n",
            shown_tag.c_str(), shown_file.c_str(),
            static_cast<unsigned long long>(rec.size), from.c_str());

  // 4. Its sender.
  const SenderCheck sender =
      CheckSender(ctx.config.file_links, *area, tic->from, tic->pw);
  if (sender != SenderCheck::kAccepted) {
    rec.status = SenderStatus(sender);
    LogScreen("#Error: %s !\n", TicStatusText(rec.status));
    if (ctx.config.secure) return refuse(rec.status);
    rec.status = ProceedingStatus(rec.status);
    LogScreen(" Warning: SecureMode Off; proceeding anyway !\n");
  }

  // 5. Its CRC.
  if (ctx.config.check_crc && tic->crc_present) {
    uint32_t crc = located.crc.value_or(0);
    if (!located.crc && !FileCrc32(file_path, &crc)) {
      LogScreen("#Error: %s %s\n", TicStatusText(TicStatus::kCannotRead),
                shown_file.c_str());
      return refuse(TicStatus::kCannotRead);
    }
    if (crc != tic->crc) {
      LogScreen("#Error: Expected Crc: %08lX  Computed CRC: %08lX\n",
                static_cast<unsigned long>(tic->crc),
                static_cast<unsigned long>(crc));
      return refuse(TicStatus::kCrcError);
    }
  }

  // 6. Copies for other areas, then its own area.
  std::vector<PendingTagForward> same_dir_copies;
  TicStatus copy_status = TicStatus::kAccepted;
  switch (TagForward(ctx, tic, rec, file_path, area->path, &same_dir_copies,
                     &copy_status)) {
    case TagForwardResult::kDone:
      break;
    case TagForwardResult::kFailed:
      // The own record must not look placed in the announcements.
      return refuse(copy_status);
    case TagForwardResult::kNoOutbound:
      return RunStatus::Stop(ExitCode::kFatalConfig);
  }
  // The areas in the same directory are served before the entry, which
  // tells a later run whether anything is left to do.
  const uint8_t mode =
      same_dir_copies.empty() ? kPlaceMove : kPlaceMove | kPlaceEntryLater;
  switch (PlaceInArea(ctx, *area, tic, &rec, file_path, mode)) {
    case PlaceResult::kPlaced:
      break;
    case PlaceResult::kFailed:
      return refuse(rec.status);
    case PlaceResult::kNoOutbound:
      return RunStatus::Stop(ExitCode::kFatalConfig);
  }
  if (!same_dir_copies.empty()) {
    if (FinishTagForward(ctx, tic, JoinPath(area->path, rec.file_name),
                         same_dir_copies) == TagForwardResult::kNoOutbound) {
      return RunStatus::Stop(ExitCode::kFatalConfig);
    }
    AppendPlacedEntry(ctx, *area, *tic, rec);
  }
  DeleteTic(tic_path, name);
  return RunStatus::Continue();
}

RunStatus TossInbound(Config& config, const Outbound& outbound,
                      NewFileList* new_files, RunReport* report) {
  TicFile tic;
  TicNumberCounter numbers;
  TossContext ctx{config, outbound, numbers, *new_files};
  ctx.report = report;
  FilesBbsIndex files_bbs_index;
  ctx.files_bbs_index = &files_bbs_index;
  for (const std::string& dir : config.net_files) {
    LogScreen(":Scanning Inbound %s\n", dir.c_str());
    for (const DirEntry& entry : FindFiles(dir, kTicPattern)) {
      if (report != nullptr) report->BeginFile();
      const size_t before = new_files->size();
      RunStatus status = TossTic(ctx, &tic, dir, entry.name, &entry.info);
      // The TIC's own record is the first one it added (a TIC kept for
      // its file adds none and is reported on its own).
      if (report != nullptr && new_files->size() > before) {
        report->AddFile(entry.name, *std::next(new_files->begin(), before),
                        tic);
      }
      if (status.stopped()) return status;
    }
  }
  return RunStatus::Continue();
}

}  // namespace zam
