/*
 * Stores and reads messages of a JAM base: headers with subfields in .jhr, texts in .jdt, and one
 * index record per message in .jdx. JamSubfieldsFor and JamToMessage convert between library
 * messages and subfields. header_ and index_ are copies of the base header and the .jdx; since
 * other processes may write to the base, lookups and changes call Refresh before they use them.
 * Changes also need the lock on byte 0 of the .jhr. A message number is a position in index_,
 * counted from 1.
 */
#include "msgapi/jam_area.h"

#include <algorithm>
#include <utility>

#include "core/byte_buffer.h"
#include "core/fido_address.h"
#include "core/file_ops.h"

namespace zam {

namespace {

// The longest header with subfields and the longest text read; longer
// ones are taken for damage rather than read into memory.
constexpr uint32_t kMaxSubfieldBytes = 1u << 20;
constexpr uint32_t kMaxTextBytes = 16u << 20;

// *read_only goes in and out: when an existing file refuses write access, it is opened for reading
// and the flag set, so files opened after it are read-only too. Sharing stays open to other
// programs; the region lock keeps writers apart.
std::unique_ptr<File> OpenBaseFile(const std::string& path,
                                   Disposition disposition, bool* read_only,
                                   IoError* error) {
  OpenOptions o;
  o.access = *read_only ? Access::kRead : Access::kReadWrite;
  o.disposition = disposition;
  o.share = Share::kDenyNone;
  std::unique_ptr<File> f = CurrentHost().Open(path, o, error);
  if (f == nullptr && *error == IoError::kAccessDenied && !*read_only &&
      disposition == Disposition::kOpenExisting) {
    o.access = Access::kRead;
    f = CurrentHost().Open(path, o, error);
    if (f != nullptr) *read_only = true;
  }
  return f;
}

uint64_t SizeOf(File* f) {
  uint64_t size = 0;
  return f->Size(&size) == IoError::kOk ? size : 0;
}

// "KEY: value" items that have their own subfield.
struct KludgeField {
  std::string_view prefix;
  uint16_t id;
};
// JamSubfieldsFor cuts the prefix off and JamToMessage puts it back, so both must use this table.
// The match is exact, with the blank: "PID: X" becomes a kJamPid subfield holding "X", while
// "PID:X" stays whole as a kJamFtsKludge.
constexpr KludgeField kKludgeFields[] = {
    {"MSGID: ", kJamMsgId}, {"REPLY: ", kJamReplyId},   {"PID: ", kJamPid},
    {"FLAGS ", kJamFlags},  {"TZUTC: ", kJamTzUtcInfo},
};

}  // namespace

// ---- conversion ----

void JamToMessage(const JamMsgHeader& h, const std::vector<JamSubfield>& fields,
                  uint32_t uid, XMsg* out, std::string* control,
                  std::string* text) {
  *out = XMsg();
  control->clear();
  // Gathered apart because these lines go behind the text, SEEN-BY before PATH, wherever their
  // subfields stand.
  std::string seen_by;
  std::string path;
  for (const JamSubfield& f : fields) {
    const std::string_view data = f.data;
    switch (f.id) {
      case kJamOAddress:
        (void)ParseAddress(data, &out->orig);
        continue;
      case kJamDAddress:
        (void)ParseAddress(data, &out->dest);
        continue;
      case kJamSenderName:
        SetField(out->from, data);
        continue;
      case kJamReceiverName:
        SetField(out->to, data);
        continue;
      case kJamSubject:
        SetField(out->subject, data);
        continue;
      case kJamFtsKludge:
        *control += '\x01';
        *control += data;
        continue;
      case kJamSeenBy2D:
        seen_by += "SEEN-BY: " + f.data + "\r";
        continue;
      case kJamPath2D:
        path += "\x01PATH: " + f.data + "\r";
        continue;
      default:
        break;
    }
    for (const KludgeField& k : kKludgeFields) {
      if (k.id == f.id) {
        *control += '\x01';
        *control += k.prefix;
        *control += data;
      }
    }
  }
  // Control items end at a NUL, as the other formats keep them.
  if (size_t nul = control->find('\0'); nul != std::string::npos) {
    control->resize(nul);
  }
  // Has to come before the SEEN-BY and PATH lines are added, or a NUL in the text would cut them
  // off too.
  if (size_t nul = text->find('\0'); nul != std::string::npos) {
    text->resize(nul);
  }
  if (!seen_by.empty() || !path.empty()) {
    // "Hello" with one SEEN-BY subfield "1/2" becomes "Hello\rSEEN-BY: 1/2\r"; without the added
    // CR the line would run on from the body.
    if (!text->empty() && text->back() != '\r') *text += '\r';
    *text += seen_by;
    *text += path;
  }
  out->attr = MsgAttributeFromJam(h.attribute) | kMsgUid;
  out->umsgid = uid;
  out->reply_to = h.reply_to;
  out->date_written = DosFromJamTime(h.date_written);
  out->date_arrived = DosFromJamTime(h.date_processed);
  FormatFtsDate(out->date_written, &out->date_text);
}

std::vector<JamSubfield> JamSubfieldsFor(const XMsg& header,
                                         std::string_view control, bool echo) {
  std::vector<JamSubfield> fields;
  auto add = [&](uint16_t id, std::string_view data) {
    fields.push_back(JamSubfield{id, 0, std::string(data)});
  };
  add(kJamOAddress, FormatAddress(header.orig));
  if (!echo) add(kJamDAddress, FormatAddress(header.dest));
  add(kJamSenderName, FieldText(header.from));
  add(kJamReceiverName, FieldText(header.to));
  add(kJamSubject, FieldText(header.subject));
  if (size_t nul = control.find('\0'); nul != std::string_view::npos) {
    control = control.substr(0, nul);
  }
  while (!control.empty()) {
    if (control.front() == '\x01') {
      control.remove_prefix(1);
      continue;
    }
    size_t end = control.find('\x01');
    if (end == std::string_view::npos) end = control.size();
    std::string_view item = control.substr(0, end);
    control.remove_prefix(end);
    while (!item.empty() && (item.back() == '\r' || item.back() == '\n')) {
      item.remove_suffix(1);
    }
    if (item.empty()) continue;
    uint16_t id = kJamFtsKludge;
    for (const KludgeField& k : kKludgeFields) {
      if (item.starts_with(k.prefix)) {
        id = k.id;
        item.remove_prefix(k.prefix.size());
        break;
      }
    }
    add(id, item);
  }
  return fields;
}

// ---- WriteScope ----

class JamArea::WriteScope {
 public:
  // DoStoreNew, DoRewriteHeader and DoKillMsg begin with one of these and go on only when status()
  // is kNone. A lock taken earlier by DoLock is used and left in place; otherwise own_ takes the
  // lock and its destructor drops it on every return.
  explicit WriteScope(JamArea* area) {
    if (area->read_only_) {
      status_ = MsgApiError::kAccessDenied;
      return;
    }
    if (!area->lock_.held()) {
      status_ = own_.AcquireWaiting(area->jhr_.get(), 0, 1, kWriteLockTries);
      if (status_ != MsgApiError::kNone) return;
    }
    // Whoever held the lock before may have changed the base.
    status_ = area->Refresh();
  }
  MsgApiError status() const { return status_; }

 private:
  RegionLock own_;
  MsgApiError status_ = MsgApiError::kNone;
};

// ---- opening and closing ----

JamArea::JamArea(std::string path, uint16_t type, std::unique_ptr<File> jhr,
                 std::unique_ptr<File> jdt, std::unique_ptr<File> jdx,
                 bool read_only)
    : MsgArea(std::move(path), type),
      jhr_(std::move(jhr)),
      jdt_(std::move(jdt)),
      jdx_(std::move(jdx)),
      read_only_(read_only) {}

JamArea::~JamArea() { Shutdown(); }

// The .jhr is opened first since its byte 0 is the lock for the whole base. A writable base stays
// locked while the other files are opened and the base header is written or read, so two processes
// cannot both set it up.
std::unique_ptr<JamArea> JamArea::Open(std::string_view path, AreaOpenMode mode,
                                       uint16_t type, MsgApiError* error) {
  const std::string base(path);
  const bool create = mode == AreaOpenMode::kCreateIfMissing;
  bool read_only = false;
  IoError io = IoError::kOk;

  std::unique_ptr<File> jhr =
      OpenBaseFile(base + ".jhr", Disposition::kOpenExisting, &read_only, &io);
  if (jhr == nullptr && io == IoError::kNotFound && create) {
    jhr = OpenBaseFile(base + ".jhr", Disposition::kCreateNew, &read_only, &io);
    // Someone else created it a moment ago: use theirs.
    if (jhr == nullptr && io == IoError::kExists) {
      jhr = OpenBaseFile(base + ".jhr", Disposition::kOpenExisting, &read_only,
                         &io);
    }
  }
  if (jhr == nullptr) {
    *error = ErrorFromIo(io);
    return nullptr;
  }
  RegionLock lock;
  if (!read_only) {
    if (IoError e = lock.Acquire(jhr.get(), 0, 1); e != IoError::kOk) {
      *error = ErrorFromIo(e);
      return nullptr;
    }
  }
  // An empty .jhr is a base whose creation never got to its header.
  const bool fresh = SizeOf(jhr.get()) == 0 && create && !read_only;
  // For a fresh base, leftover .jdt and .jdx files are replaced, as old index records would point
  // into a .jhr that holds no messages.
  const Disposition others =
      fresh ? Disposition::kCreateAlways : Disposition::kOpenExisting;
  std::unique_ptr<File> files[2];
  const char* extensions[2] = {".jdt", ".jdx"};
  for (int i = 0; i < 2; ++i) {
    files[i] = OpenBaseFile(base + extensions[i], others, &read_only, &io);
    if (files[i] == nullptr && io == IoError::kNotFound && create &&
        !read_only) {
      files[i] = OpenBaseFile(base + extensions[i], Disposition::kOpenAlways,
                              &read_only, &io);
    }
    if (files[i] == nullptr) {
      *error = io == IoError::kNotFound ? MsgApiError::kCorruptedFile
                                        : ErrorFromIo(io);
      return nullptr;
    }
  }
  if (fresh) {
    bool ro = false;
    (void)OpenBaseFile(base + ".jlr", Disposition::kOpenAlways, &ro, &io);
  }
  std::unique_ptr<JamArea> area(new JamArea(base, type, std::move(jhr),
                                            std::move(files[0]),
                                            std::move(files[1]), read_only));
  MsgApiError e = fresh ? area->Initialize() : area->Refresh();
  // The lock names the .jhr handle the area owns now: released before the
  // area can close it.
  lock.Release();
  if (e != MsgApiError::kNone) {
    *error = e;
    return nullptr;
  }
  return area;
}

void JamArea::DoClose() {
  // Goes first: the lock points at the File that jhr_.reset() destroys.
  lock_.Release();
  jhr_.reset();
  jdt_.reset();
  jdx_.reset();
}

// Needs the lock and empty files. Writing the base header is what makes the base count as set up,
// because Open treats a .jhr of size 0 as fresh.
MsgApiError JamArea::Initialize() {
  header_ = JamBaseHeader();
  header_.date_created = static_cast<uint32_t>(CurrentHost().Now());
  index_.clear();
  return WriteBaseHeader();
}

// Writes the whole of header_, so outside Initialize it must follow a Refresh under the lock;
// stale counters would overwrite those of another process.
MsgApiError JamArea::WriteBaseHeader() {
  ByteWriter w;
  EncodeJamBaseHeader(header_, &w);
  return ErrorFromIo(WriteAt(jhr_.get(), 0, w.data()));
}

// Reads the base header and the complete .jdx again. header_ and index_ are replaced together at
// the end, so a failure leaves the earlier pair in use.
MsgApiError JamArea::Refresh() {
  std::string bytes;
  if (IoError e = ReadAt(jhr_.get(), 0, kJamBaseHeaderSize, &bytes);
      e != IoError::kOk) {
    return ErrorFromIo(e);
  }
  ByteReader in(bytes);
  JamBaseHeader h;
  if (!DecodeJamBaseHeader(&in, &h)) return MsgApiError::kCorruptedFile;
  const uint64_t jdx_size = SizeOf(jdx_.get());
  if (jdx_size % kJamIndexRecordSize != 0 ||
      jdx_size / kJamIndexRecordSize > 0xFFFFFFF0u - h.base_msg_num) {
    return MsgApiError::kCorruptedFile;
  }
  std::string index_bytes;
  if (IoError e = ReadAt(jdx_.get(), 0, jdx_size, &index_bytes);
      e != IoError::kOk) {
    return ErrorFromIo(e);
  }
  ByteReader ix(index_bytes);
  std::vector<JamIndexRecord> index(index_bytes.size() / kJamIndexRecordSize);
  for (JamIndexRecord& r : index) {
    if (!DecodeJamIndexRecord(&ix, &r)) return MsgApiError::kCorruptedFile;
  }
  header_ = h;
  index_ = std::move(index);
  return MsgApiError::kNone;
}

// ---- messages ----

MsgApiError JamArea::ReadHeader(uint32_t offset, JamMsgHeader* header,
                                std::vector<JamSubfield>* fields) {
  const uint64_t jhr_size = SizeOf(jhr_.get());
  // The sums are made in 64 bits: near 0xFFFFFFFF an offset plus the header size would wrap to a
  // small value and pass. Offsets below kJamBaseHeaderSize would read the base header as a
  // message.
  if (offset < kJamBaseHeaderSize ||
      uint64_t{offset} + kJamMsgHeaderSize > jhr_size) {
    return MsgApiError::kBadFrame;
  }
  std::string bytes;
  if (IoError e = ReadAt(jhr_.get(), offset, kJamMsgHeaderSize, &bytes);
      e != IoError::kOk) {
    return ErrorFromIo(e);
  }
  ByteReader in(bytes);
  if (!DecodeJamMsgHeader(&in, header)) return MsgApiError::kBadFrame;
  if (header->subfield_len > kMaxSubfieldBytes ||
      uint64_t{offset} + kJamMsgHeaderSize + header->subfield_len > jhr_size) {
    return MsgApiError::kBadFrame;
  }
  if (fields == nullptr) return MsgApiError::kNone;
  if (IoError e = ReadAt(jhr_.get(), offset + kJamMsgHeaderSize,
                         header->subfield_len, &bytes);
      e != IoError::kOk) {
    return ErrorFromIo(e);
  }
  ByteReader sub(bytes);
  if (bytes.size() != header->subfield_len ||
      !DecodeJamSubfields(&sub, fields)) {
    return MsgApiError::kBadFrame;
  }
  return MsgApiError::kNone;
}

// Reads without taking the lock. *record is filled after the last step that can fail, so on an
// error it keeps its old contents.
MsgApiError JamArea::DoOpenMsg(MsgOpenMode, uint32_t number,
                               MsgRecord* record) {
  if (MsgApiError e = Refresh(); e != MsgApiError::kNone) return e;
  if (number == 0 || number > index_.size()) return MsgApiError::kNotFound;
  const JamIndexRecord& ix = index_[number - 1];
  if (ix.deleted()) return MsgApiError::kNotFound;
  JamMsgHeader h;
  std::vector<JamSubfield> fields;
  if (MsgApiError e = ReadHeader(ix.hdr_offset, &h, &fields);
      e != MsgApiError::kNone) {
    return e;
  }
  // The index may still point to a message whose header is already marked, since DoKillMsg writes
  // the header first.
  if ((h.attribute & kJamDeleted) != 0) return MsgApiError::kNotFound;
  if (h.txt_len > kMaxTextBytes ||
      uint64_t{h.txt_offset} + h.txt_len > SizeOf(jdt_.get())) {
    return MsgApiError::kBadFrame;
  }
  std::string text;
  if (IoError e = ReadAt(jdt_.get(), h.txt_offset, h.txt_len, &text);
      e != IoError::kOk) {
    return ErrorFromIo(e);
  }
  // Position and unique id differ by a constant: with base_msg_num 101, message 3 has id 103.
  const uint32_t uid = header_.base_msg_num + number - 1;
  record->number = number;
  record->uid = uid;
  record->location = ix.hdr_offset;
  JamToMessage(h, fields, uid, &record->header, &record->control, &text);
  record->text = std::move(text);
  return MsgApiError::kNone;
}

// Appends and never reuses a deleted slot: the new number is index_.size() + 1, so existing
// numbers and ids stay valid. *record gets its number, id and location only after all four writes
// succeed.
MsgApiError JamArea::DoStoreNew(MsgRecord* record, const XMsg& header,
                                std::string_view control,
                                std::string_view text) {
  WriteScope scope(this);
  if (scope.status() != MsgApiError::kNone) return scope.status();
  if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
    text = text.substr(0, nul);
  }
  const uint64_t jdt_size = SizeOf(jdt_.get());
  const uint64_t jhr_size =
      std::max<uint64_t>(SizeOf(jhr_.get()), kJamBaseHeaderSize);
  // Offsets are kept in 32 bits, so a base at the limit is refused before anything is written,
  // with the code for a full disk.
  if (jdt_size + text.size() > 0xFFFFFFFFu || jhr_size > 0xFFFF0000u) {
    return MsgApiError::kDiskFull;
  }
  const std::vector<JamSubfield> fields =
      JamSubfieldsFor(header, control, is_echo());
  ByteWriter sub;
  EncodeJamSubfields(fields, &sub);

  JamMsgHeader h;
  h.subfield_len = static_cast<uint32_t>(sub.size());
  for (const JamSubfield& f : fields) {
    if (f.id == kJamMsgId) h.msgid_crc = JamCrc(f.data);
    if (f.id == kJamReplyId) h.reply_crc = JamCrc(f.data);
  }
  h.reply_to = header.reply_to;
  h.date_written = JamTimeFromDos(header.date_written);
  h.date_processed = IsValidDosDate(header.date_arrived.date)
                         ? JamTimeFromDos(header.date_arrived)
                         : h.date_written;
  const uint32_t number = static_cast<uint32_t>(index_.size()) + 1;
  h.message_number = header_.base_msg_num + number - 1;
  h.attribute = JamAttributeFromMsg(header.attr) |
                (is_echo() ? kJamTypeEcho : kJamTypeNet);
  h.txt_offset = static_cast<uint32_t>(jdt_size);
  h.txt_len = static_cast<uint32_t>(text.size());
  ByteWriter hdr;
  EncodeJamMsgHeader(h, &hdr);
  // The subfields follow the fixed part directly, where ReadHeader looks for them, and both go out
  // in one write.
  hdr.Bytes(sub.data().data(), sub.size());

  // Text, header, index, base header: a run killed on the way leaves
  // unused bytes at the end of a file, never an index record that points
  // at nothing.
  if (IoError e = WriteAt(jdt_.get(), jdt_size, text); e != IoError::kOk) {
    return ErrorFromIo(e);
  }
  if (IoError e = WriteAt(jhr_.get(), jhr_size, hdr.data());
      e != IoError::kOk) {
    return ErrorFromIo(e);
  }
  const JamIndexRecord ix{JamCrc(FieldText(header.to)),
                          static_cast<uint32_t>(jhr_size)};
  if (MsgApiError e = WriteIndex(number, ix); e != MsgApiError::kNone) {
    return e;
  }
  index_.push_back(ix);
  header_.active_msgs = ActiveCount();
  ++header_.mod_counter;
  if (MsgApiError e = WriteBaseHeader(); e != MsgApiError::kNone) return e;
  record->number = number;
  record->uid = h.message_number;
  record->location = ix.hdr_offset;
  return MsgApiError::kNone;
}

// Counts afresh instead of adding or subtracting one, so a wrong count found in the base header is
// corrected by the next store or kill.
uint32_t JamArea::ActiveCount() const {
  return static_cast<uint32_t>(
      std::count_if(index_.begin(), index_.end(),
                    [](const JamIndexRecord& r) { return !r.deleted(); }));
}

// number must be at least 1, and callers update index_ themselves afterwards. Message 1 is at
// offset 0, message 3 at twice the record size.
MsgApiError JamArea::WriteIndex(uint32_t number, const JamIndexRecord& r) {
  ByteWriter w;
  EncodeJamIndexRecord(r, &w);
  return ErrorFromIo(WriteAt(
      jdx_.get(), uint64_t{number - 1} * kJamIndexRecordSize, w.data()));
}

MsgApiError JamArea::DoRewriteHeader(MsgRecord* record, const XMsg& header) {
  WriteScope scope(this);
  if (scope.status() != MsgApiError::kNone) return scope.status();
  // Another program may have rebuilt the base since the message was opened; a changed offset shows
  // that the number now means something else.
  if (record->number == 0 || record->number > index_.size() ||
      index_[record->number - 1].hdr_offset != record->location) {
    return MsgApiError::kNotFound;
  }
  JamMsgHeader h;
  const uint32_t offset = static_cast<uint32_t>(record->location);
  if (MsgApiError e = ReadHeader(offset, &h, nullptr);
      e != MsgApiError::kNone) {
    return e;
  }
  // Mapping all library bits at once gives the mask of JAM bits this library can express; the
  // others are left as stored. In small: stored 1101, mask 0110, new 0010 gives 1001 | 0010 =
  // 1011.
  const uint32_t ours = JamAttributeFromMsg(0xFFFFFFFFu);
  h.attribute = (h.attribute & ~ours) | JamAttributeFromMsg(header.attr);
  h.reply_to = header.reply_to;
  h.date_written = JamTimeFromDos(header.date_written);
  if (IsValidDosDate(header.date_arrived.date)) {
    h.date_processed = JamTimeFromDos(header.date_arrived);
  }
  // Only the fixed part is rewritten, in place and at the same size. Names, subject, addresses and
  // control items are subfields and stay on disk unchanged.
  ByteWriter w;
  EncodeJamMsgHeader(h, &w);
  if (IoError e = WriteAt(jhr_.get(), offset, w.data()); e != IoError::kOk) {
    return ErrorFromIo(e);
  }
  ++header_.mod_counter;
  record->header = header;
  return WriteBaseHeader();
}

// The slot stays, filled with an empty record, and the header and text bytes stay in their files,
// so later messages keep their numbers and ids.
MsgApiError JamArea::DoKillMsg(uint32_t number) {
  WriteScope scope(this);
  if (scope.status() != MsgApiError::kNone) return scope.status();
  if (number == 0 || number > index_.size() || index_[number - 1].deleted()) {
    return MsgApiError::kNotFound;
  }
  const uint32_t offset = index_[number - 1].hdr_offset;
  JamMsgHeader h;
  if (MsgApiError e = ReadHeader(offset, &h, nullptr);
      e != MsgApiError::kNone) {
    return e;
  }
  // Header before index: a run stopped between the two writes leaves a message that DoOpenMsg
  // already reports as not found.
  h.attribute |= kJamDeleted;
  ByteWriter w;
  EncodeJamMsgHeader(h, &w);
  if (IoError e = WriteAt(jhr_.get(), offset, w.data()); e != IoError::kOk) {
    return ErrorFromIo(e);
  }
  if (MsgApiError e = WriteIndex(number, JamIndexRecord());
      e != MsgApiError::kNone) {
    return e;
  }
  index_[number - 1] = JamIndexRecord();
  header_.active_msgs = ActiveCount();
  ++header_.mod_counter;
  return WriteBaseHeader();
}

// ---- locking and numbers ----

MsgApiError JamArea::DoLock() {
  if (read_only_) return MsgApiError::kAccessDenied;
  // Locks do not nest: a second call changes nothing, and a single DoUnlock gives the lock up.
  if (lock_.held()) return MsgApiError::kNone;
  IoError e = lock_.Acquire(jhr_.get(), 0, 1);
  if (e != IoError::kOk) return ErrorFromIo(e);
  return Refresh();
}

MsgApiError JamArea::DoUnlock() {
  if (!lock_.held()) return MsgApiError::kNotLocked;
  lock_.Release();
  return MsgApiError::kNone;
}

uint32_t JamArea::DoMsgnToUid(uint32_t number) {
  if (Refresh() != MsgApiError::kNone) return 0;
  if (number == 0 || number > index_.size() || index_[number - 1].deleted()) {
    return 0;
  }
  return header_.base_msg_num + number - 1;
}

uint32_t JamArea::DoUidToMsgn(uint32_t uid, UidLookup lookup) {
  if (Refresh() != MsgApiError::kNone) return 0;
  // With base_msg_num 101, id 103 starts at message 3. Id 50 gives 0 for kExact and otherwise
  // starts at message 1. From there a lookup that is not exact moves up past deleted slots, and
  // running off the end gives 0.
  uint32_t number = uid < header_.base_msg_num
                        ? (lookup == UidLookup::kExact ? 0 : 1)
                        : uid - header_.base_msg_num + 1;
  if (number == 0) return 0;
  for (; number <= index_.size(); ++number) {
    if (!index_[number - 1].deleted()) return number;
    if (lookup == UidLookup::kExact) return 0;
  }
  return 0;
}

uint32_t JamArea::DoHighMsg() {
  if (Refresh() != MsgApiError::kNone) return 0;
  // Deleted slots count here: with 5 slots of which 2 are deleted this is 5, and DoNumMsg gives 3.
  return static_cast<uint32_t>(index_.size());
}

uint32_t JamArea::DoNumMsg() {
  if (Refresh() != MsgApiError::kNone) return 0;
  uint32_t n = 0;
  for (const JamIndexRecord& r : index_) n += r.deleted() ? 0 : 1;
  return n;
}

}  // namespace zam
