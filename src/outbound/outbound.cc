#include "outbound/outbound.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/file_names.h"
#include "core/file_ops.h"
#include "core/log.h"
#include "core/path.h"
#include "platform/host.h"

namespace zam {
namespace {

// A CR or LF inside a path would split it into two flow-file lines, the
// second one with a directive of its own; no such path is ever written.
bool HasControlCharacter(std::string_view path) {
  return std::any_of(path.begin(), path.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

// A busy flag names its owner by process id (the first line, as mailers
// write it). When that process no longer exists, the flag was left behind
// by a killed run and would block the destination for good: it is removed.
// Returns true when it was. A flag without a readable id is never touched.
bool RemoveStaleBusyFlag(const std::string& flag_path) {
  OpenOptions read;
  read.access = Access::kRead;
  IoError error = IoError::kOk;
  std::unique_ptr<File> flag = CurrentHost().Open(flag_path, read, &error);
  if (!flag) return false;
  char buf[32];
  size_t got = 0;
  if (flag->Read(buf, sizeof buf - 1, &got) != IoError::kOk) return false;
  flag.reset();
  buf[got] = '\0';
  char* end = nullptr;
  long pid = std::strtol(buf, &end, 10);
  if (end == buf || pid <= 0 || pid > INT32_MAX) return false;
  if (*end != '\0' && *end != '\n' && *end != '\r') return false;
  if (CurrentHost().ProcessRunning(static_cast<int>(pid))) return false;
  if (CurrentHost().Remove(flag_path) != IoError::kOk) return false;
  LogScreen("+Removed busy flag %s left by process %ld\n", flag_path.c_str(),
            pid);
  return true;
}

// The file opened for appending, its directory made first when missing.
// Opening first and creating only on kNotFound saves a status call on
// every attach to a directory that already exists.
std::unique_ptr<File> OpenCreatingDirectory(std::string_view dir,
                                            std::string_view path,
                                            const OpenOptions& options,
                                            bool* dir_failed, IoError* error) {
  *dir_failed = false;
  std::unique_ptr<File> file = CurrentHost().Open(path, options, error);
  if (file || *error != IoError::kNotFound) return file;
  if (MakeDirPath(dir) == MakeDirResult::kFailed) {
    *dir_failed = true;
    return nullptr;
  }
  return CurrentHost().Open(path, options, error);
}

// Cuts off what a failed write left, so that the next append starts where
// this one started.
void CutBack(File* file, size_t written) {
  if (written == 0) return;
  uint64_t size = 0;
  if (file->Size(&size) == IoError::kOk && size >= written) {
    (void)file->Truncate(size - written);
  }
}

}  // namespace

void ReportNoOutbound() {
  CurrentHost().WriteStdout("\nNo outbound found in cfgs !\n\n");
}

Outbound::Outbound(OutboundSettings settings) : settings_(std::move(settings)) {
  for (ZoneOutbound& o : settings_.outbounds) {
    o.directory = StripBackslash(o.directory);
  }
}

std::optional<std::string> Outbound::OutboundPath(int16_t zone) const {
  const ZoneOutbound* main = nullptr;
  for (const ZoneOutbound& o : settings_.outbounds) {
    if (o.zone != 0 && o.zone == zone) return o.directory;
    if (o.zone == 0 && main == nullptr) main = &o;
  }
  if (main == nullptr) return std::nullopt;
  return main->directory;
}

DirectoryResult Outbound::ZoneDirectory(int16_t zone, std::string* out) const {
  std::optional<std::string> base = OutboundPath(zone);
  if (!base) return DirectoryResult::kNoOutbound;
  if (zone == settings_.main_zone) {
    *out = std::move(*base);
    return DirectoryResult::kOk;
  }
  std::optional<std::string> ext = MakeZoneExtension(zone);
  if (!ext) return DirectoryResult::kIllegalZone;
  *out = *base + *ext;
  return DirectoryResult::kOk;
}

DirectoryResult Outbound::DestinationDirectory(const FidoAddress& a,
                                               std::string* out) const {
  std::string dir;
  DirectoryResult r = ZoneDirectory(a.zone, &dir);
  if (r != DirectoryResult::kOk) return r;
  *out =
      a.point != 0 ? JoinPath(dir, MakePointDirectoryName(a)) : std::move(dir);
  return DirectoryResult::kOk;
}

std::optional<std::string> Outbound::BusyFlagName(const FidoAddress& a) const {
  std::string dir;
  if (DestinationDirectory(a, &dir) != DirectoryResult::kOk) {
    return std::nullopt;
  }
  if (MakeDirPath(dir) == MakeDirResult::kFailed) return std::nullopt;
  return JoinPath(dir, MakeBusyFlagName(a));
}

BusyFlagResult Outbound::CreateBusyFlag(const FidoAddress& a) const {
  std::string dir;
  switch (DestinationDirectory(a, &dir)) {
    case DirectoryResult::kOk:
      break;
    case DirectoryResult::kNoOutbound:
      ReportNoOutbound();
      return BusyFlagResult::kNoOutbound;
    case DirectoryResult::kIllegalZone:
      LogScreen("!Error: Illegal zone %hd, cannot make BSY file !\n", a.zone);
      return BusyFlagResult::kError;
  }
  OpenOptions options;
  options.access = Access::kWrite;
  options.disposition = Disposition::kCreateNew;
  const std::string flag_path = JoinPath(dir, MakeBusyFlagName(a));
  std::unique_ptr<File> flag;
  // Two tries: the second after a flag left by a killed process was taken
  // away.
  for (int attempt = 0; attempt < 2 && !flag; ++attempt) {
    bool dir_failed = false;
    IoError error = IoError::kOk;
    flag = OpenCreatingDirectory(dir, flag_path, options, &dir_failed, &error);
    if (dir_failed) {
      LogScreen("!Error: Illegal zone %hd, cannot make BSY file !\n", a.zone);
      return BusyFlagResult::kError;
    }
    if (!flag && (attempt > 0 || !RemoveStaleBusyFlag(flag_path))) {
      return BusyFlagResult::kBusy;
    }
  }
  // The owner's process id, as the mailer writes it into its own flags, so
  // that a flag left behind by a killed run can be told from a live one.
  const std::string pid = std::to_string(CurrentHost().ProcessId()) + "\n";
  (void)flag->Write(pid.data(), pid.size());
  (void)flag->Close();
  return BusyFlagResult::kCreated;
}

void Outbound::RemoveBusyFlag(const FidoAddress& a) const {
  std::string dir;
  if (DestinationDirectory(a, &dir) != DirectoryResult::kOk) return;
  (void)CurrentHost().Remove(JoinPath(dir, MakeBusyFlagName(a)));
}

AttachResult Outbound::AttachFile(std::string_view path, AttachPrefix prefix,
                                  const FidoAddress& a, char flavour,
                                  bool busy) const {
  const Attachment one{path, prefix};
  return AttachFiles(std::span<const Attachment>(&one, 1), a, flavour, busy);
}

AttachResult Outbound::AttachFiles(std::span<const Attachment> files,
                                   const FidoAddress& a, char flavour,
                                   bool busy) const {
  if (!busy) return WriteFlowLines(files, a, flavour);
  std::string bytes;
  for (const Attachment& f : files) {
    PendingRecord record{static_cast<uint8_t>(f.prefix), a, flavour,
                         std::string(f.path)};
    if (!EncodePendingRecord(record, &bytes)) {
      LogScreen("!Error: cannot append to %s\n",
                settings_.pending_path.c_str());
      return AttachResult::kFailed;
    }
  }
  return AppendPendingBytes(bytes) ? AttachResult::kDone
                                   : AttachResult::kFailed;
}

AttachResult Outbound::WriteFlowLine(const PendingRecord& r) const {
  const Attachment one{r.path, static_cast<AttachPrefix>(r.prefix)};
  return WriteFlowLines(std::span<const Attachment>(&one, 1), r.address,
                        r.flavour);
}

Outbound::FlowFileState* Outbound::FlowFile(const FidoAddress& a, char flavour,
                                            DirectoryResult* result) const {
  // Four slots per address, one per flavour letter (IsFlavourLetter).
  const uint64_t address = (uint64_t{static_cast<uint16_t>(a.zone)} << 48) |
                           (uint64_t{static_cast<uint16_t>(a.net)} << 32) |
                           (uint64_t{static_cast<uint16_t>(a.node)} << 16) |
                           uint64_t{static_cast<uint16_t>(a.point)};
  const unsigned letter = flavour == 'F'   ? 0
                          : flavour == 'H' ? 1
                          : flavour == 'C' ? 2
                                           : 3;
  Host& host = CurrentHost();
  if (&host != flow_files_host_) {
    // Another host (tests swap them) has other files under other names.
    for (auto& by_address : flow_files_) by_address.clear();
    flow_files_host_ = &host;
  }
  const bool lower = host.LowerCaseOutbound();
  auto [it, added] = flow_files_[letter].try_emplace(address);
  FlowFileState& state = it->second;
  if (!added && state.lower == lower) {
    *result = DirectoryResult::kOk;
    return &state;
  }
  state = FlowFileState();
  state.lower = lower;
  *result = DestinationDirectory(a, &state.dir);
  if (*result != DirectoryResult::kOk) {
    flow_files_[letter].erase(it);
    return nullptr;
  }
  state.path = JoinPath(state.dir, MakeFlowFileName(a, flavour));
  return &state;
}

AttachResult Outbound::WriteFlowLines(std::span<const Attachment> files,
                                      const FidoAddress& a,
                                      char flavour) const {
  auto log_each = [&](const char* format) {
    const std::string address = FormatAddress(a);
    for (const Attachment& f : files) {
      const std::string path(f.path);
      LogScreen(format, path.c_str(), address.c_str());
    }
  };
  auto log_one = [&](std::string_view path) {
    LogScreen("!Error: Cannot f/a %s to %s\n", std::string(path).c_str(),
              FormatAddress(a).c_str());
  };
  DirectoryResult where = DirectoryResult::kOk;
  FlowFileState* flow = nullptr;
  if (IsFlavourLetter(flavour)) {
    flow = FlowFile(a, flavour, &where);
  } else {
    std::string dir;
    where = DestinationDirectory(a, &dir);
  }
  switch (where) {
    case DirectoryResult::kOk:
      break;
    case DirectoryResult::kNoOutbound:
      ReportNoOutbound();
      return AttachResult::kNoOutbound;
    case DirectoryResult::kIllegalZone:
      LogScreen("!Error: Illegal zone %hd, cannot fileattach !\n", a.zone);
      return AttachResult::kRefused;
  }

  // The lines, built before anything is opened. The mailer is another
  // program on this host: it opens the host's form of each path.
  if (flow == nullptr) {  // no such flavour
    if (!files.empty()) log_one(files.front().path);
    return AttachResult::kRefused;
  }
  std::string& lines = lines_;
  lines.clear();
  std::vector<size_t>& starts = line_starts_;
  starts.clear();
  for (const Attachment& f : files) {
    if (f.path.empty() || HasControlCharacter(f.path)) {
      log_one(f.path);
      return AttachResult::kRefused;
    }
    // Empty when the path names nothing on this host (a drive letter
    // without its mapping); the attach may work once it is set up.
    std::string resolved;
    std::string_view host_path = f.host_path;
    if (host_path.empty()) {
      resolved = CurrentHost().HostPath(f.path);
      host_path = resolved;
    }
    if (host_path.empty() || HasControlCharacter(host_path)) {
      log_one(f.path);
      return AttachResult::kFailed;
    }
    starts.push_back(lines.size());
    if (char c = AttachPrefixChar(static_cast<uint8_t>(f.prefix)); c != 0) {
      lines += c;
    }
    lines += host_path;
    lines += "\r\n";
  }
  if (starts.empty()) return AttachResult::kDone;

  OpenOptions options;
  options.access = Access::kReadWrite;
  options.disposition = Disposition::kOpenAlways;
  options.share = Share::kDenyAll;  // so our end stays the end
  bool dir_failed = false;
  IoError error = IoError::kOk;
  std::unique_ptr<File> file = OpenCreatingDirectory(
      flow->dir, flow->path, options, &dir_failed, &error);
  if (dir_failed) {
    LogScreen("!Error: Cannot create %s\n", flow->dir.c_str());
    return AttachResult::kFailed;
  }
  if (!file) {
    log_each("!Error: Cannot f/a %s to %s\n");
    return AttachResult::kFailed;
  }

  // Does the file end with a line end? It does when it is still the file
  // our last write left, at the size that write gave it and not written
  // after the second of that write: the mailer marks sent lines in place
  // (same size, the line ends untouched) or removes the file, and any other
  // writer changes the size or the time. Otherwise its last byte is read.
  FileInfo info;
  uint64_t size = 0;
  bool identified = file->Info(&info) == IoError::kOk && info.inode != 0;
  if (identified) {
    size = info.size;
  } else if (file->Size(&size) != IoError::kOk) {
    // Our lines go at the end we see: without it they would overwrite.
    (void)file->Close();
    log_each("!Error: Cannot write f/a %s to %s\n");
    return AttachResult::kFailed;
  }
  const bool ends_as_we_left_it =
      identified && flow->inode != 0 && flow->device == info.device &&
      flow->inode == info.inode && flow->size == size &&
      info.mtime <= flow->written_at;
  flow->inode = 0;  // known again only once this write is done
  size_t lead = 0;  // the line end put before our lines
  if (size > 0 && !ends_as_we_left_it) {
    char last = '\n';
    size_t got = 0;
    if (file->Seek(size - 1) == IoError::kOk &&
        file->Read(&last, 1, &got) == IoError::kOk && got == 1 &&
        last != '\n') {
      // After a CR (our own line end cut after it, say) the LF completes it.
      lead = last == '\r' ? 1 : 2;
      lines.insert(0, std::string_view("\r\n").substr(2 - lead));
    }
  }
  // A kill can end a write part-way (Linux stops copying at a page of the
  // file when the signal comes), and a mailer would act on a cut line: a
  // "^" line cut short names another file to delete. So every line goes
  // in whole with the mailer's skip mark '~' for its first byte, all in
  // one write, and a second write puts the first bytes in place. That
  // write changes nothing but those bytes and the lines between them,
  // which it writes as they are; cut short, it leaves the first lines
  // live and the rest skipped. A run killed before it leaves only skipped
  // lines, which the next run replaces: the files.bbs entry that tells
  // it the links have the file comes after this.
  std::string& firsts = line_firsts_;
  firsts.clear();
  for (size_t start : starts) {
    firsts += lines[lead + start];
    lines[lead + start] = '~';
  }
  const size_t live_from = lead + starts.front();
  const size_t live_to = lead + starts.back() + 1;
  size_t put = 0;
  IoError write_error = file->WriteAt(size, lines.data(), lines.size(), &put);
  if (write_error == IoError::kOk) {
    for (size_t i = 0; i < starts.size(); ++i) {
      lines[lead + starts[i]] = firsts[i];
    }
    write_error = file->WriteAt(size + live_from, lines.data() + live_from,
                                live_to - live_from);
    if (write_error != IoError::kOk) put = lines.size();
  }
  if (write_error != IoError::kOk && put > 0) (void)file->Truncate(size);
  IoError close_error = file->Close();
  if (write_error != IoError::kOk || close_error != IoError::kOk) {
    log_each("!Error: Cannot write f/a %s to %s\n");
    return AttachResult::kFailed;
  }
  if (identified) {
    flow->device = info.device;
    flow->inode = info.inode;
    flow->size = size + lines.size();
    // The clock after the close: the file's time is no later unless it
    // is written again (a file system whose clock runs ahead of ours only
    // makes the byte be read every time).
    flow->written_at = CurrentHost().Now();
  }
  return AttachResult::kDone;
}

bool Outbound::AppendPending(const PendingRecord& r) const {
  std::string bytes;
  if (!EncodePendingRecord(r, &bytes)) {
    LogScreen("!Error: cannot append to %s\n", settings_.pending_path.c_str());
    return false;
  }
  return AppendPendingBytes(bytes);
}

bool Outbound::AppendPendingBytes(const std::string& bytes) const {
  const char* name = settings_.pending_path.c_str();
  OpenOptions options;
  options.access = Access::kWrite;
  options.disposition = Disposition::kOpenAlways;
  options.share = Share::kDenyWrite;
  options.append = true;
  IoError error = IoError::kOk;
  std::unique_ptr<File> file =
      CurrentHost().Open(settings_.pending_path, options, &error);
  if (!file) {
    LogScreen("!Error: cannot append to %s\n", name);
    return false;
  }
  size_t put = 0;
  IoError write_error = file->Write(bytes.data(), bytes.size(), &put);
  if (write_error != IoError::kOk) CutBack(file.get(), put);
  IoError close_error = file->Close();
  if (write_error != IoError::kOk || close_error != IoError::kOk) {
    LogScreen("!Error: cannot append to %s\n", name);
    return false;
  }
  return true;
}

}  // namespace zam
