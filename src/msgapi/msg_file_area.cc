/*
 * Keeps a directory of numbered message files as an area, with files_ mapping each number found to
 * its file name. Scan() fills that map at opening and again under a fresh lock; storing and
 * killing then update it in step with the disk, and the number lookups answer from it without
 * touching the directory. Storing, header rewriting and killing first pass WaitForLock(), whose
 * file and lock live in the caller's locals for the length of the operation. Reading takes no
 * lock. The header bytes saved by DoOpenMsg() are what DoRewriteHeader() later builds on.
 */
#include "msgapi/msg_file_area.h"

#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "core/path.h"
#include "core/wild_match.h"
#include "msgapi/control_info.h"
#include "msgapi/msg_file_format.h"

namespace zam {

namespace {

// Larger files are not messages this library will hold in memory.
constexpr uint64_t kMaxMessageFile = 32u << 20;
// How many taken numbers a new message steps over before giving up.
constexpr int kCreateTries = 1000;

// The number of a message file name ("12.MSG"), 0 for any other name.
uint32_t MessageNumber(std::string_view name) {
  // Five characters are the least that leave a digit before the extension.
  if (name.size() < 5 || !EqualsNoCase(name.substr(name.size() - 4), ".msg")) {
    return 0;
  }
  std::string_view digits = name.substr(0, name.size() - 4);
  // Ten digits hold every 32-bit number, and the limit keeps the 64-bit sum from overflowing.
  if (digits.size() > 10) return 0;
  uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  // "0.msg" also yields 0 and is thus passed over like a foreign name. The largest number accepted
  // is 0xFFFFFFFE, the same ceiling DoStoreNew() observes.
  return v >= 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(v);
}

// The process id in the name of a message temporary, "zam<pid>.$$$"; 0
// for any other name.
int TempOwner(std::string_view name) {
  if (name.size() < 8 || !EqualsNoCase(name.substr(0, 3), "zam") ||
      name.substr(name.size() - 4) != ".$$$") {
    return 0;
  }
  // The seven characters taken off are "zam" and ".$$$": "zam123.$$$" has ten, which leaves the
  // three digits "123".
  std::string_view digits = name.substr(3, name.size() - 7);
  // Nine digits at most, so the value fits a 32-bit int.
  if (digits.empty() || digits.size() > 9) return 0;
  int pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

std::string_view CutAtNul(std::string_view s) {
  size_t nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

std::unique_ptr<File> OpenFile(const std::string& path, Access access,
                               Disposition disposition, Share share,
                               IoError* error) {
  OpenOptions o;
  o.access = access;
  o.disposition = disposition;
  o.share = share;
  return CurrentHost().Open(path, o, error);
}

}  // namespace

MsgFileArea::MsgFileArea(std::string path, uint16_t type, uint16_t default_zone)
    : MsgArea(std::move(path), type), default_zone_(default_zone) {}

MsgFileArea::~MsgFileArea() { Shutdown(); }

std::unique_ptr<MsgFileArea> MsgFileArea::Open(std::string_view path,
                                               AreaOpenMode mode, uint16_t type,
                                               uint16_t default_zone,
                                               MsgApiError* error) {
  std::unique_ptr<MsgFileArea> area(
      new MsgFileArea(std::string(path), type, default_zone));
  MsgApiError e = area->Scan();
  if (e == MsgApiError::kNotFound && mode == AreaOpenMode::kCreateIfMissing) {
    IoError io = CurrentHost().MakeDirectory(StripBackslash(path));
    // kExists is fine: another process may have made the directory since the first scan.
    if (io != IoError::kOk && io != IoError::kExists) {
      *error = ErrorFromIo(io);
      return nullptr;
    }
    e = area->Scan();
  }
  if (e != MsgApiError::kNone) {
    *error = e;
    return nullptr;
  }
  // Only a look: someone else's lock makes the area busy.
  std::unique_ptr<File> file;
  // Declared after the file, so it is destroyed before the file it locks. Both go when this
  // function returns, and the new area starts out unlocked.
  RegionLock probe;
  e = area->WaitForLock(&file, &probe, /*tries=*/1);
  if (e != MsgApiError::kNone) {
    *error = e;
    return nullptr;
  }
  return area;
}

void MsgFileArea::DoClose() {
  // The lock was acquired on the File object, so it is released before that object is destroyed.
  lock_.Release();
  lock_file_.reset();
}

MsgApiError MsgFileArea::Scan() {
  std::vector<DirEntry> entries;
  IoError io = CurrentHost().ListDirectory(path(), &entries);
  if (io != IoError::kOk) return ErrorFromIo(io);
  // Cleared only after the listing succeeded; a failed scan leaves the earlier map in place.
  files_.clear();
  stale_temps_.clear();
  for (const DirEntry& entry : entries) {
    if (entry.info.is_directory) continue;
    uint32_t n = MessageNumber(entry.name);
    if (n == 0) {
      if (TempOwner(entry.name) != 0) stale_temps_.push_back(entry.name);
      continue;
    }
    // "0012.msg" and "12.msg" both being there: the first in byte order
    // stands for 12.
    files_.emplace(n, entry.name);
  }
  if (!files_.empty()) {
    const std::string& name = files_.rbegin()->second;
    // The highest-numbered message decides: with "2.MSG" and "7.msg" present, new files get
    // ".msg".
    extension_ = name.substr(name.size() - 4);
  } else {
    extension_ = CurrentHost().LowerCaseOutbound() ? ".msg" : ".MSG";
  }
  return MsgApiError::kNone;
}

std::string MsgFileArea::MessagePath(uint32_t number) const {
  auto it = files_.find(number);
  if (it != files_.end()) return JoinPath(path(), it->second);
  // A number absent from the map still gets a path, so opening or killing it goes to the disk, and
  // a file that appeared there under that name since the last scan can be reached.
  return JoinPath(path(), std::to_string(number) + extension_);
}

MsgApiError MsgFileArea::WaitForLock(std::unique_ptr<File>* file,
                                     RegionLock* lock, int tries) {
  // This handle's own lock already keeps others out, and asking for the same byte through a second
  // File could collide with it. *file and *lock stay untouched.
  if (lock_.held()) return MsgApiError::kNone;
  IoError io = IoError::kOk;
  *file = OpenFile(JoinPath(path(), kMsgAreaLockFile), Access::kReadWrite,
                   Disposition::kOpenExisting, Share::kDenyNone, &io);
  if (*file == nullptr) {
    // No lock file: nobody holds the area. A lock file this process may not
    // write can still be held by others, but cannot be tested.
    return MsgApiError::kNone;
  }
  return lock->AcquireWaiting(file->get(), 0, 1, tries);
}

MsgApiError MsgFileArea::DoOpenMsg(MsgOpenMode /*mode*/, uint32_t number,
                                   MsgRecord* record) {
  IoError io = IoError::kOk;
  std::unique_ptr<File> f =
      OpenFile(MessagePath(number), Access::kRead, Disposition::kOpenExisting,
               Share::kDenyNone, &io);
  if (f == nullptr) return ErrorFromIo(io);
  uint64_t size = 0;
  if ((io = f->Size(&size)) != IoError::kOk) return ErrorFromIo(io);
  // Checked before reading, so an oversized file is never loaded into memory.
  if (size < kMsgFileHeaderSize || size > kMaxMessageFile) {
    return MsgApiError::kCorruptedFile;
  }
  std::string bytes;
  if ((io = ReadAt(f.get(), 0, size, &bytes)) != IoError::kOk) {
    return ErrorFromIo(io);
  }
  // The file may have shrunk between the size query and the read, and the prefix removal below
  // needs a full header.
  if (bytes.size() < kMsgFileHeaderSize) return MsgApiError::kCorruptedFile;
  ByteReader in(bytes);
  MsgFileHeader h;
  if (!DecodeMsgFileHeader(&in, &h)) return MsgApiError::kCorruptedFile;

  std::string_view body(bytes);
  body.remove_prefix(kMsgFileHeaderSize);
  record->header = XMsgFromMsgFile(h);
  SplitKludgeLines(CutAtNul(body), &record->control, &record->text);
  if (!is_echo()) ApplyAddressKludges(record->control, &record->header);
  // Runs after the kludge lines have been applied, so the default fills only a zone that neither
  // they nor the header supplied.
  if (record->header.orig.zone == 0) {
    record->header.orig.zone = static_cast<int16_t>(default_zone_);
  }
  if (record->header.dest.zone == 0) {
    record->header.dest.zone = static_cast<int16_t>(default_zone_);
  }
  // Kept for DoRewriteHeader(), which starts from these bytes instead of reading the file again.
  record->raw_header = bytes.substr(0, kMsgFileHeaderSize);
  record->number = number;
  record->uid = number;
  return MsgApiError::kNone;
}

MsgApiError MsgFileArea::DoStoreNew(MsgRecord* record, const XMsg& header,
                                    std::string_view control,
                                    std::string_view text) {
  std::unique_ptr<File> lock_file;
  RegionLock lock;
  MsgApiError e = WaitForLock(&lock_file, &lock, kWriteLockTries);
  if (e != MsgApiError::kNone) return e;

  ByteWriter out;
  EncodeMsgFileHeader(MsgFileFromXMsg(header), &out);
  std::string body;
  if (!is_echo()) body = AddressKludgeLines(header, control);
  body += KludgeLines(control);
  body.append(text);
  // Text that already ends in a NUL gets no second one; an empty body becomes a single NUL.
  if (body.empty() || body.back() != '\0') body.push_back('\0');
  out.Bytes(body.data(), body.size());

  // The whole message goes into a temporary first and gets its number by
  // a rename that never replaces: a run killed on the way leaves no
  // message cut short for a tosser to send, only the temporary (a name no
  // reader of the area takes for a message).
  // Temporaries a killed writer left (its process is gone) go first.
  for (const std::string& name : stale_temps_) {
    const int owner = TempOwner(name);
    // A temporary with this process's own id is left alone, as the kCreateAlways open below
    // overwrites it.
    if (owner != CurrentHost().ProcessId() &&
        !CurrentHost().ProcessRunning(owner)) {
      (void)CurrentHost().Remove(JoinPath(path(), name));
    }
  }
  // Names of writers still running are dropped too; the next Scan() lists them again if the files
  // remain.
  stale_temps_.clear();
  const std::string temp_path = JoinPath(
      path(), "zam" + std::to_string(CurrentHost().ProcessId()) + ".$$$");
  {
    IoError io = IoError::kOk;
    std::unique_ptr<File> f =
        OpenFile(temp_path, Access::kWrite, Disposition::kCreateAlways,
                 Share::kDenyAll, &io);
    if (f == nullptr) return ErrorFromIo(io);
    io = f->Write(out.data().data(), out.size());
    // The data is synced before the rename, so the message number is not given to contents still
    // waiting to be written.
    if (io == IoError::kOk) io = f->Sync();
    IoError closed = f->Close();
    // The first error wins, but a failure that shows only at closing counts as well.
    if (io == IoError::kOk) io = closed;
    if (io != IoError::kOk) {
      (void)CurrentHost().Remove(temp_path);
      return ErrorFromIo(io);
    }
  }

  // Tossers keep their high-water mark in 1.MSG of every area, netmail
  // too, and never export it: the first message is 2.MSG.
  uint32_t number = files_.empty() ? 0 : files_.rbegin()->first;
  // In an empty area number goes from 0 to 1 here and to 2 in the loop. With 14 as the highest
  // known message, the first try is 15.
  if (number < 1) number = 1;
  for (int i = 0; i < kCreateTries; ++i) {
    if (number >= 0xFFFFFFFEu) break;
    ++number;
    std::string name = std::to_string(number) + extension_;
    IoError io = CurrentHost().Rename(temp_path, JoinPath(path(), name),
                                      /*replace=*/false);
    // Another writer took this number since the last scan. The temporary is still in place, so the
    // next number is tried with the same file.
    if (io == IoError::kExists) continue;
    if (io != IoError::kOk) {
      (void)CurrentHost().Remove(temp_path);
      return ErrorFromIo(io);
    }
    files_[number] = name;
    record->number = number;
    record->uid = number;
    return MsgApiError::kNone;
  }
  (void)CurrentHost().Remove(temp_path);
  // Tells running out of numbers apart from finding kCreateTries of them taken.
  if (number >= 0xFFFFFFFEu) return MsgApiError::kDiskFull;
  return MsgApiError::kAccessDenied;
}

MsgApiError MsgFileArea::DoRewriteHeader(MsgRecord* record,
                                         const XMsg& header) {
  std::unique_ptr<File> lock_file;
  RegionLock lock;
  MsgApiError e = WaitForLock(&lock_file, &lock, kWriteLockTries);
  if (e != MsgApiError::kNone) return e;

  MsgFileHeader base;
  ByteReader in(record->raw_header);
  if (!DecodeMsgFileHeader(&in, &base)) return MsgApiError::kCorruptedFile;
  // The saved header serves as the base that the caller's fields are laid over.
  MsgFileHeader h = MsgFileFromXMsg(header, base);
  // Whatever those eight bytes held (stamps or zones) stays.
  h.stamps = base.stamps;
  ByteWriter out;
  EncodeMsgFileHeader(h, &out);

  IoError io = IoError::kOk;
  std::unique_ptr<File> f =
      OpenFile(MessagePath(record->number), Access::kReadWrite,
               Disposition::kOpenExisting, Share::kDenyWrite, &io);
  if (f == nullptr) return ErrorFromIo(io);
  // Writes the header bytes alone at offset 0; kludge lines and text behind them stay as they are.
  io = WriteAt(f.get(), 0, out.data());
  IoError closed = f->Close();
  if (io == IoError::kOk) io = closed;
  if (io != IoError::kOk) return ErrorFromIo(io);
  // The record changes only after the write succeeded, so a second rewrite through the same handle
  // starts from what is now in the file.
  record->header = header;
  record->raw_header = out.Take();
  return MsgApiError::kNone;
}

MsgApiError MsgFileArea::DoKillMsg(uint32_t number) {
  std::unique_ptr<File> lock_file;
  RegionLock lock;
  MsgApiError e = WaitForLock(&lock_file, &lock, kWriteLockTries);
  if (e != MsgApiError::kNone) return e;
  IoError io = CurrentHost().Remove(MessagePath(number));
  if (io != IoError::kOk) return ErrorFromIo(io);
  // Erased only once the file is gone. Other numbers do not move, but killing the highest frees
  // its number: with 2, 3 and 4, killing 4 makes the next new message 4 again.
  files_.erase(number);
  return MsgApiError::kNone;
}

MsgApiError MsgFileArea::DoLock() {
  IoError io = IoError::kOk;
  lock_file_ = OpenFile(JoinPath(path(), kMsgAreaLockFile), Access::kReadWrite,
                        Disposition::kOpenAlways, Share::kDenyNone, &io);
  if (lock_file_ == nullptr) return ErrorFromIo(io);
  io = lock_.Acquire(lock_file_.get(), 0, 1);
  MsgApiError e = ErrorFromIo(io);
  // Messages may have come and gone while someone else held the area.
  if (e == MsgApiError::kNone) e = Scan();
  if (e != MsgApiError::kNone) {
    // Also reached when the lock was obtained but the scan failed, so a failed DoLock() never
    // leaves the area locked.
    lock_.Release();
    lock_file_.reset();
  }
  return e;
}

MsgApiError MsgFileArea::DoUnlock() {
  lock_.Release();
  lock_file_.reset();
  return MsgApiError::kNone;
}

uint32_t MsgFileArea::DoMsgnToUid(uint32_t number) {
  return files_.count(number) != 0 ? number : 0;
}

uint32_t MsgFileArea::DoUidToMsgn(uint32_t uid, UidLookup lookup) {
  // Finds the first number not below uid. With messages 2, 5 and 9, uid 6 gives 9 for kNextHigher
  // and 0 for kExact; uid 10 gives 0 for both.
  auto it = files_.lower_bound(uid);
  if (it == files_.end()) return 0;
  if (lookup == UidLookup::kExact && it->first != uid) return 0;
  return it->first;
}

uint32_t MsgFileArea::DoHighMsg() {
  return files_.empty() ? 0 : files_.rbegin()->first;
}

uint32_t MsgFileArea::DoNumMsg() {
  // Counts files, not the range: messages 2, 5 and 9 give 3 here and 9 from DoHighMsg().
  return static_cast<uint32_t>(files_.size());
}

}  // namespace zam
