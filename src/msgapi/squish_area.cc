#include "msgapi/squish_area.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "core/byte_buffer.h"
#include "msgapi/control_info.h"
#include "msgapi/xmsg.h"

namespace zam {

namespace {

std::string_view CutAtNul(std::string_view s) {
  size_t nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

std::string EncodeFrame(const SquishFrameHeader& f) {
  ByteWriter w;
  EncodeFrameHeader(f, &w);
  return w.Take();
}

std::string EncodeRecord(const SquishIndexRecord& r) {
  ByteWriter w;
  EncodeIndexRecord(r, &w);
  return w.Take();
}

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

}  // namespace

// ---- WriteScope ----

class SquishArea::WriteScope {
 public:
  explicit WriteScope(SquishArea* area) {
    if (area->read_only_) {
      status_ = MsgApiError::kAccessDenied;
      return;
    }
    if (!area->lock_.held()) {
      status_ = own_.AcquireWaiting(area->sqd_.get(), 0, 1, kWriteLockTries);
      if (status_ != MsgApiError::kNone) return;
    }
    // Whoever held the lock before may have changed the base. A repair
    // made only in memory is made on disk now.
    if (area->repaired_in_memory_) area->header_bytes_.clear();
    status_ = area->Refresh(/*locked=*/true);
    if (status_ == MsgApiError::kNone) area->RepairIfKilled();
  }
  MsgApiError status() const { return status_; }

 private:
  RegionLock own_;
  MsgApiError status_ = MsgApiError::kNone;
};

// ---- opening and closing ----

SquishArea::SquishArea(std::string path, uint16_t type,
                       std::unique_ptr<File> sqd, std::unique_ptr<File> sqi,
                       bool read_only)
    : MsgArea(std::move(path), type),
      sqd_(std::move(sqd)),
      sqi_(std::move(sqi)),
      read_only_(read_only) {}

SquishArea::~SquishArea() { Shutdown(); }

std::unique_ptr<SquishArea> SquishArea::Open(std::string_view path,
                                             AreaOpenMode mode, uint16_t type,
                                             MsgApiError* error) {
  const std::string sqd_path = std::string(path) + ".sqd";
  const std::string sqi_path = std::string(path) + ".sqi";
  const bool create = mode == AreaOpenMode::kCreateIfMissing;
  bool read_only = false;
  IoError io = IoError::kOk;

  std::unique_ptr<File> sqd =
      OpenBaseFile(sqd_path, Disposition::kOpenExisting, &read_only, &io);
  if (sqd == nullptr && io == IoError::kNotFound && create) {
    sqd = OpenBaseFile(sqd_path, Disposition::kCreateNew, &read_only, &io);
    // Someone else created it a moment ago: use theirs.
    if (sqd == nullptr && io == IoError::kExists) {
      sqd = OpenBaseFile(sqd_path, Disposition::kOpenExisting, &read_only, &io);
    }
  }
  if (sqd == nullptr) {
    *error = ErrorFromIo(io);
    return nullptr;
  }

  RegionLock lock;
  if (!read_only) {
    IoError e = lock.Acquire(sqd.get(), 0, 1);
    if (e != IoError::kOk) {
      *error = ErrorFromIo(e);
      return nullptr;
    }
  }
  uint64_t sqd_size = 0;
  if (IoError e = sqd->Size(&sqd_size); e != IoError::kOk) {
    *error = ErrorFromIo(e);
    return nullptr;
  }
  // An empty .sqd is a base whose creation never got to its header.
  const bool fresh = sqd_size == 0 && create && !read_only;

  std::unique_ptr<File> sqi = OpenBaseFile(
      sqi_path, fresh ? Disposition::kCreateAlways : Disposition::kOpenExisting,
      &read_only, &io);
  if (sqi == nullptr && io == IoError::kNotFound && create && !read_only) {
    sqi = OpenBaseFile(sqi_path, Disposition::kOpenAlways, &read_only, &io);
  }
  if (sqi == nullptr) {
    *error = io == IoError::kNotFound ? MsgApiError::kCorruptedFile
                                      : ErrorFromIo(io);
    return nullptr;
  }

  std::unique_ptr<SquishArea> area(new SquishArea(
      std::string(path), type, std::move(sqd), std::move(sqi), read_only));
  MsgApiError e =
      fresh ? area->Initialize() : area->Refresh(/*locked=*/!read_only);
  if (e == MsgApiError::kNone && !fresh && !read_only) area->RepairIfKilled();
  if (e != MsgApiError::kNone) {
    *error = e;
    lock.Release();
    return nullptr;
  }
  return area;
}

void SquishArea::DoClose() {
  lock_.Release();
  // Nothing is buffered: every change went to the files when it was made.
  if (sqi_ != nullptr) (void)sqi_->Close();
  if (sqd_ != nullptr) (void)sqd_->Close();
  sqi_.reset();
  sqd_.reset();
}

MsgApiError SquishArea::Initialize() {
  header_ = SquishBaseHeader();
  index_.clear();
  index_loaded_ = true;
  if (IoError e = sqi_->Truncate(0); e != IoError::kOk) return ErrorFromIo(e);
  return WriteHeader();
}

// ---- base header ----

MsgApiError SquishArea::Refresh(bool locked) {
  std::string bytes;
  IoError io = ReadAt(sqd_.get(), 0, kSquishHeaderSize, &bytes);
  if (io != IoError::kOk) return ErrorFromIo(io);
  if (bytes == header_bytes_) return MsgApiError::kNone;
  SquishBaseHeader h;
  ByteReader in(bytes);
  if (!DecodeSquishHeader(&in, &h)) return MsgApiError::kCorruptedFile;
  bool one_short = false;
  MsgApiError e = CheckHeader(h, &one_short);
  if (e != MsgApiError::kNone) return e;
  const SquishBaseHeader old = header_;
  header_ = h;
  header_bytes_ = std::move(bytes);
  index_.clear();
  index_loaded_ = false;
  if (one_short) {
    // A kill stopped after the index, before its base header: finished
    // here, or only in memory where this handle may not write.
    e = RepairKilledKill(/*write=*/locked && !read_only_);
    if (e != MsgApiError::kNone) {
      header_ = old;
      header_bytes_.clear();
      return e;
    }
  } else if (h.num_msg >= 2) {
    // The last record twice: a kill stopped between its index shift and
    // the truncation. Other damage is left to the operations' checks.
    SquishIndexRecord a, b;
    if (ReadIndex(h.num_msg - 1, &a, true) == MsgApiError::kNone &&
        ReadIndex(h.num_msg, &b, true) == MsgApiError::kNone && a == b) {
      (void)RepairKilledKill(/*write=*/locked && !read_only_);
    }
  }
  return MsgApiError::kNone;
}

MsgApiError SquishArea::CheckHeader(const SquishBaseHeader& h,
                                    bool* one_short) {
  *one_short = false;
  uint64_t sqd_size = 0, sqi_size = 0;
  if (IoError e = sqd_->Size(&sqd_size); e != IoError::kOk) {
    return ErrorFromIo(e);
  }
  if (IoError e = sqi_->Size(&sqi_size); e != IoError::kOk) {
    return ErrorFromIo(e);
  }
  if (h.len != kSquishHeaderSize ||
      h.frame_header_size != kSquishFrameHeaderSize ||
      h.end_frame < kSquishHeaderSize || h.end_frame > sqd_size ||
      (sqi_size < uint64_t{h.num_msg} * kSquishIndexRecordSize &&
       !(*one_short =
             h.num_msg > 0 &&
             sqi_size == uint64_t{h.num_msg - 1} * kSquishIndexRecordSize)) ||
      // Whole records past num_msg are a write killed before its base
      // header; anything else is damage.
      sqi_size % kSquishIndexRecordSize != 0) {
    return MsgApiError::kCorruptedFile;
  }
  auto frame_ok = [&](uint32_t ofs) {
    return ofs == 0 || (ofs >= kSquishHeaderSize &&
                        uint64_t{ofs} + kSquishFrameHeaderSize <= h.end_frame);
  };
  if (!frame_ok(h.begin_frame) || !frame_ok(h.last_frame) ||
      !frame_ok(h.free_frame) || !frame_ok(h.last_free_frame) ||
      (h.begin_frame == 0) != (h.last_frame == 0) ||
      (h.free_frame == 0) != (h.last_free_frame == 0) ||
      (h.num_msg == 0) != (h.begin_frame == 0)) {
    return MsgApiError::kCorruptedFile;
  }
  return MsgApiError::kNone;
}

MsgApiError SquishArea::WriteHeader() {
  header_.high_msg = header_.num_msg;
  ByteWriter w;
  EncodeSquishHeader(header_, &w);
  std::string bytes = w.Take();
  IoError e = WriteAt(sqd_.get(), 0, bytes);
  // Even after a failure the cache must not claim what is not on disk.
  header_bytes_ = e == IoError::kOk ? std::move(bytes) : std::string();
  return ErrorFromIo(e);
}

// ---- frames and index ----

MsgApiError SquishArea::ReadFrame(uint32_t offset, Frame* frame) {
  const uint64_t end = header_.end_frame;
  if (offset < kSquishHeaderSize ||
      uint64_t{offset} + kSquishFrameHeaderSize > end) {
    return MsgApiError::kBadFrame;
  }
  std::string bytes;
  IoError io = ReadAt(sqd_.get(), offset, kSquishFrameHeaderSize, &bytes);
  if (io != IoError::kOk) return ErrorFromIo(io);
  ByteReader in(bytes);
  SquishFrameHeader& f = frame->header;
  if (!DecodeFrameHeader(&in, &f) || f.id != kSquishFrameId ||
      uint64_t{offset} + kSquishFrameHeaderSize + f.frame_length > end) {
    return MsgApiError::kBadFrame;
  }
  if (IsMessageFrame(f) &&
      (f.msg_length > f.frame_length || f.msg_length < kXMsgSize ||
       f.clen > f.msg_length - kXMsgSize)) {
    return MsgApiError::kBadFrame;
  }
  frame->offset = offset;
  return MsgApiError::kNone;
}

MsgApiError SquishArea::CheckOwner(const SquishIndexRecord& rec) {
  std::string bytes;
  IoError io = ReadAt(sqd_.get(), uint64_t{rec.offset} + kSquishFrameHeaderSize,
                      kXMsgSize, &bytes);
  if (io != IoError::kOk) return ErrorFromIo(io);
  XMsg xmsg;
  ByteReader in(bytes);
  if (!DecodeXMsg(&in, &xmsg)) return MsgApiError::kBadFrame;
  if ((xmsg.attr & kMsgUid) && xmsg.umsgid != rec.umsgid) {
    return MsgApiError::kCorruptedFile;
  }
  return MsgApiError::kNone;
}

bool SquishArea::NextIsLeftOver(const Frame& last) {
  const uint32_t next = last.header.next_frame;
  if (next == 0) return true;
  // The frame may lie past end_frame: read it within the file's bounds.
  std::string bytes;
  if (next < kSquishHeaderSize ||
      ReadAt(sqd_.get(), next, kSquishFrameHeaderSize, &bytes) !=
          IoError::kOk ||
      bytes.size() != kSquishFrameHeaderSize) {
    return false;
  }
  SquishFrameHeader f;
  ByteReader in(bytes);
  return DecodeFrameHeader(&in, &f) && f.id == kSquishFrameId &&
         IsMessageFrame(f) && f.prev_frame == last.offset &&
         next != header_.begin_frame;
}

MsgApiError SquishArea::WriteFrameHeader(const Frame& frame) {
  return ErrorFromIo(
      WriteAt(sqd_.get(), frame.offset, EncodeFrame(frame.header)));
}

MsgApiError SquishArea::ReadIndex(uint32_t number, SquishIndexRecord* record,
                                  bool from_disk) {
  if (number == 0 || number > header_.num_msg) return MsgApiError::kNotFound;
  if (index_loaded_ && !from_disk && number - 1 < index_.size()) {
    *record = index_[number - 1];
    return MsgApiError::kNone;
  }
  std::string bytes;
  IoError io = ReadAt(sqi_.get(), uint64_t{number - 1} * kSquishIndexRecordSize,
                      kSquishIndexRecordSize, &bytes);
  if (io != IoError::kOk) return ErrorFromIo(io);
  ByteReader in(bytes);
  if (!DecodeIndexRecord(&in, record)) return MsgApiError::kCorruptedFile;
  return MsgApiError::kNone;
}

MsgApiError SquishArea::WriteIndex(uint32_t number,
                                   const SquishIndexRecord& record) {
  IoError io =
      WriteAt(sqi_.get(), uint64_t{number - 1} * kSquishIndexRecordSize,
              EncodeRecord(record));
  if (io != IoError::kOk) {
    index_loaded_ = false;
    return ErrorFromIo(io);
  }
  if (index_loaded_) {
    if (number - 1 < index_.size()) {
      index_[number - 1] = record;
    } else if (number - 1 == index_.size()) {
      index_.push_back(record);
    } else {
      index_loaded_ = false;
    }
  }
  return MsgApiError::kNone;
}

MsgApiError SquishArea::LoadIndex() {
  if (index_loaded_) return MsgApiError::kNone;
  std::vector<SquishIndexRecord> records;
  if (MsgApiError e = ReadIndexRecords(header_.num_msg, &records);
      e != MsgApiError::kNone) {
    return e;
  }
  uint32_t last = 0;
  for (const SquishIndexRecord& r : records) {
    // Lookups search by unique id, so the ids must ascend.
    if (IsValidRecord(r)) {
      if (r.umsgid <= last) return MsgApiError::kCorruptedFile;
      last = r.umsgid;
    }
  }
  index_ = std::move(records);
  index_loaded_ = true;
  return MsgApiError::kNone;
}

MsgApiError SquishArea::ReadIndexRecords(size_t n,
                                         std::vector<SquishIndexRecord>* out) {
  std::string bytes;
  IoError io = ReadAt(sqi_.get(), 0, n * kSquishIndexRecordSize, &bytes);
  if (io != IoError::kOk) return ErrorFromIo(io);
  if (bytes.size() != n * kSquishIndexRecordSize) {
    return MsgApiError::kCorruptedFile;
  }
  out->assign(n, SquishIndexRecord{});
  ByteReader in(bytes);
  for (SquishIndexRecord& r : *out) {
    if (!DecodeIndexRecord(&in, &r)) return MsgApiError::kCorruptedFile;
  }
  return MsgApiError::kNone;
}

size_t SquishArea::LowerBound(uint32_t uid) const {
  // Invalid records sit anywhere; a binary search over the valid ones
  // would need them gone, so step past them at the end.
  size_t lo = 0, hi = index_.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    size_t probe = mid;
    while (probe < hi && !IsValidRecord(index_[probe])) ++probe;
    if (probe == hi) {
      hi = mid;
    } else if (index_[probe].umsgid < uid) {
      lo = probe + 1;
    } else {
      hi = mid;
    }
  }
  while (lo < index_.size() && !IsValidRecord(index_[lo])) ++lo;
  return lo;
}

// ---- operations ----

MsgApiError SquishArea::DoOpenMsg(MsgOpenMode mode, uint32_t number,
                                  MsgRecord* record) {
  if (mode != MsgOpenMode::kRead && read_only_) {
    return MsgApiError::kAccessDenied;
  }
  if (!lock_.held()) {
    MsgApiError e = Refresh();
    if (e != MsgApiError::kNone) return e;
  }
  SquishIndexRecord rec;
  MsgApiError e = ReadIndex(number, &rec);
  if (e != MsgApiError::kNone) return e;
  if (!IsValidRecord(rec)) return MsgApiError::kNotFound;
  Frame frame;
  e = ReadFrame(rec.offset, &frame);
  if (e != MsgApiError::kNone) return e;
  if (!IsMessageFrame(frame.header)) {
    // The index names a frame that holds no message.
    return frame.header.frame_type ==
                   static_cast<uint16_t>(SquishFrameType::kFree)
               ? MsgApiError::kCorruptedFile
               : MsgApiError::kBadFrame;
  }
  std::string body;
  IoError io = ReadAt(sqd_.get(), uint64_t{rec.offset} + kSquishFrameHeaderSize,
                      frame.header.msg_length, &body);
  if (io != IoError::kOk) return ErrorFromIo(io);
  if (body.size() != frame.header.msg_length) return MsgApiError::kBadFrame;
  ByteReader in(body);
  if (!DecodeXMsg(&in, &record->header)) return MsgApiError::kBadFrame;
  if ((record->header.attr & kMsgUid) && record->header.umsgid != rec.umsgid) {
    return MsgApiError::kCorruptedFile;
  }
  std::string_view rest(body);
  rest.remove_prefix(kXMsgSize);
  record->control = std::string(CutAtNul(rest.substr(0, frame.header.clen)));
  record->text = std::string(CutAtNul(rest.substr(frame.header.clen)));
  record->number = number;
  record->uid = rec.umsgid;
  record->location = rec.offset;
  return MsgApiError::kNone;
}

MsgApiError SquishArea::DoStoreNew(MsgRecord* record, const XMsg& header,
                                   std::string_view control,
                                   std::string_view text) {
  WriteScope scope(this);
  if (scope.status() != MsgApiError::kNone) return scope.status();
  MsgApiError e = StoreLocked(record, header, control, text);
  if (e != MsgApiError::kNone) {
    // header_ may hold what never reached the disk: read it again.
    header_bytes_.clear();
    return e;
  }
  // Purging never takes the message just written. The message is stored
  // whatever happens here, so a damaged old message only ends the purge.
  bool repaired = false;
  while (header_.max_msg != 0 && header_.num_msg > header_.max_msg &&
         uint64_t{header_.skip_msg} + 1 < header_.num_msg) {
    if (KillLocked(header_.skip_msg + 1) == MsgApiError::kNone) {
      --record->number;
      continue;
    }
    // The purge of a killed run may have stopped half-way through this
    // very message: once finished, the count is looked at again.
    if (repaired || RepairKilledKill(/*write=*/true) != MsgApiError::kNone) {
      header_bytes_.clear();
      break;
    }
    repaired = true;
    --record->number;
  }
  return MsgApiError::kNone;
}

SquishArea::FreeFrame SquishArea::FindFreeFrame(uint32_t need, Frame* found,
                                                Frame* before, Frame* after) {
  // Each step moves to a frame at least 28 bytes long, so a chain longer
  // than this has a loop.
  const uint64_t max_steps = (uint64_t{header_.end_frame} - kSquishHeaderSize) /
                                 kSquishFrameHeaderSize +
                             1;
  std::vector<Frame> chain;
  uint32_t prev = 0;
  for (uint32_t ofs = header_.free_frame; ofs != 0;) {
    Frame f;
    if (chain.size() >= max_steps || ReadFrame(ofs, &f) != MsgApiError::kNone ||
        f.header.frame_type != static_cast<uint16_t>(SquishFrameType::kFree) ||
        f.header.prev_frame != prev) {
      return FreeFrame::kDamaged;
    }
    chain.push_back(f);
    prev = ofs;
    ofs = f.header.next_frame;
  }
  if (!chain.empty() && chain.back().offset != header_.last_free_frame) {
    return FreeFrame::kDamaged;
  }
  size_t best = chain.size();
  for (size_t i = 0; i < chain.size(); ++i) {
    uint32_t len = chain[i].header.frame_length;
    if (len >= need &&
        (best == chain.size() || len < chain[best].header.frame_length)) {
      best = i;
    }
  }
  if (best == chain.size()) return FreeFrame::kNone;
  *found = chain[best];
  *before = best > 0 ? chain[best - 1] : Frame();
  *after = best + 1 < chain.size() ? chain[best + 1] : Frame();
  return FreeFrame::kFound;
}

MsgApiError SquishArea::StoreLocked(MsgRecord* record, const XMsg& header,
                                    std::string_view given_control,
                                    std::string_view text) {
  // The control block is stored with its exact length, without a NUL; a
  // netmail message carries its zones and points in INTL, FMPT and TOPT
  // items there, which travel with the text when the message is packed.
  std::string control;
  if (!is_echo())
    control = AddressControlItems(header, CutAtNul(given_control));
  control += CutAtNul(given_control);
  const uint64_t need64 = kXMsgSize + control.size() + text.size();
  if (need64 > std::numeric_limits<uint32_t>::max() - kSquishHeaderSize) {
    return MsgApiError::kTooMuchText;
  }
  const uint32_t need = static_cast<uint32_t>(need64);

  // Check everything this change touches before writing anything.
  Frame last;
  if (header_.last_frame != 0) {
    MsgApiError e = ReadFrame(header_.last_frame, &last);
    if (e != MsgApiError::kNone) return e;
    // A next link here may be left by a write killed before its base
    // header; it is overwritten below.
    if (!IsMessageFrame(last.header) || !NextIsLeftOver(last)) {
      return MsgApiError::kCorruptedFile;
    }
  }
  uint32_t uid = header_.uid;
  if (header_.num_msg > 0) {
    SquishIndexRecord tail;
    MsgApiError e = ReadIndex(header_.num_msg, &tail);
    if (e != MsgApiError::kNone) return e;
    // The new frame follows the last one in the chain and gets the next
    // index record; both must be the same message.
    if (IsValidRecord(tail) && tail.offset != header_.last_frame) {
      return MsgApiError::kCorruptedFile;
    }
    // A header whose next id is not above the last one given would hand
    // out an id twice.
    if (IsValidRecord(tail) && uid <= tail.umsgid) uid = tail.umsgid + 1;
  }
  if (uid == 0) uid = 1;
  if (uid == kSquishInvalidUid) return MsgApiError::kCorruptedFile;

  Frame slot, before, after;
  const FreeFrame free = FindFreeFrame(need, &slot, &before, &after);
  const bool reuse = free == FreeFrame::kFound;
  if (free == FreeFrame::kDamaged) {
    // A killed change can leave the free chain half relinked. Free frames
    // are only room: forgetting them loses no message, and keeps the
    // chain sound for every later change.
    header_.free_frame = 0;
    header_.last_free_frame = 0;
  }
  if (!reuse) {
    if (uint64_t{header_.end_frame} + kSquishFrameHeaderSize + need >
        std::numeric_limits<uint32_t>::max()) {
      return MsgApiError::kDiskFull;  // offsets are 32 bits
    }
    slot.offset = header_.end_frame;
    slot.header.frame_length = need;
  }

  XMsg xmsg = header;
  xmsg.attr |= kMsgUid;
  xmsg.umsgid = uid;
  SquishFrameHeader fh;
  fh.next_frame = 0;
  fh.prev_frame = header_.last_frame;
  fh.frame_length = slot.header.frame_length;
  fh.msg_length = need;
  fh.clen = static_cast<uint32_t>(control.size());
  fh.frame_type = static_cast<uint16_t>(SquishFrameType::kNormal);
  ByteWriter body;
  EncodeXMsg(xmsg, &body);
  body.Bytes(control.data(), control.size());
  body.Bytes(text.data(), text.size());

  // The base header makes the message part of the base. Everything before
  // it lies where a reader of the old header does not look: the frame and
  // the index record past the ends the header gives, the next link of the
  // old last frame (no reader follows it past last_frame), the free-chain
  // links around a reused frame (a chain left broken is forgotten by the
  // next write). A run killed at any point leaves the old messages as they
  // were and a base the next write goes on from.
  IoError io = WriteAt(
      sqd_.get(), uint64_t{slot.offset} + kSquishFrameHeaderSize, body.data());
  if (io != IoError::kOk) return ErrorFromIo(io);
  Frame frame{slot.offset, fh};
  if (MsgApiError e = WriteFrameHeader(frame); e != MsgApiError::kNone) {
    return e;
  }
  const uint32_t number = header_.num_msg + 1;
  SquishIndexRecord rec{slot.offset, uid,
                        SquishIndexHash(FieldText(xmsg.to), xmsg.attr)};
  if (MsgApiError e = WriteIndex(number, rec); e != MsgApiError::kNone) {
    return e;
  }
  if (reuse) {
    if (before.offset != 0) {
      before.header.next_frame = slot.header.next_frame;
      if (MsgApiError e = WriteFrameHeader(before); e != MsgApiError::kNone) {
        return e;
      }
    } else {
      header_.free_frame = slot.header.next_frame;
    }
    if (after.offset != 0) {
      after.header.prev_frame = slot.header.prev_frame;
      if (MsgApiError e = WriteFrameHeader(after); e != MsgApiError::kNone) {
        return e;
      }
    } else {
      header_.last_free_frame = slot.header.prev_frame;
    }
  } else {
    header_.end_frame = slot.offset + kSquishFrameHeaderSize + need;
  }
  if (header_.last_frame != 0) {
    last.header.next_frame = slot.offset;
    if (MsgApiError e = WriteFrameHeader(last); e != MsgApiError::kNone) {
      return e;
    }
  } else {
    header_.begin_frame = slot.offset;
  }
  header_.last_frame = slot.offset;
  header_.num_msg = number;
  header_.uid = uid + 1;
  if (MsgApiError e = WriteHeader(); e != MsgApiError::kNone) return e;
  // Index records of an earlier write that never got to its base header.
  uint64_t sqi_size = 0;
  const uint64_t sqi_used = uint64_t{number} * kSquishIndexRecordSize;
  if (sqi_->Size(&sqi_size) == IoError::kOk && sqi_size > sqi_used) {
    (void)sqi_->Truncate(sqi_used);
  }
  record->number = number;
  record->uid = uid;
  record->location = slot.offset;
  return MsgApiError::kNone;
}

MsgApiError SquishArea::DoRewriteHeader(MsgRecord* record, const XMsg& header) {
  WriteScope scope(this);
  if (scope.status() != MsgApiError::kNone) return scope.status();
  MsgApiError e = LoadIndex();
  if (e != MsgApiError::kNone) return e;
  size_t pos = LowerBound(record->uid);
  if (pos == index_.size() || index_[pos].umsgid != record->uid) {
    return MsgApiError::kNotFound;  // killed meanwhile
  }
  const uint32_t number = static_cast<uint32_t>(pos + 1);
  SquishIndexRecord rec;
  // The hash may have been changed by someone else since the index was
  // cached; the offset and id cannot.
  e = ReadIndex(number, &rec, /*from_disk=*/true);
  if (e != MsgApiError::kNone) return e;
  if (rec.offset != record->location) return MsgApiError::kCorruptedFile;
  Frame frame;
  e = ReadFrame(rec.offset, &frame);
  if (e != MsgApiError::kNone) return e;
  if (!IsMessageFrame(frame.header)) return MsgApiError::kBadFrame;
  if ((e = CheckOwner(rec)) != MsgApiError::kNone) return e;

  XMsg xmsg = header;
  // The unique id is the base's, whatever the caller's copy says.
  if (record->header.attr & kMsgUid) {
    xmsg.attr |= kMsgUid;
    xmsg.umsgid = record->uid;
  }
  ByteWriter w;
  EncodeXMsg(xmsg, &w);
  IoError io = WriteAt(sqd_.get(),
                       uint64_t{rec.offset} + kSquishFrameHeaderSize, w.data());
  if (io != IoError::kOk) return ErrorFromIo(io);
  uint32_t hash = SquishIndexHash(FieldText(xmsg.to), xmsg.attr);
  if (hash != rec.hash) {
    rec.hash = hash;
    e = WriteIndex(number, rec);
    if (e != MsgApiError::kNone) return e;
  }
  record->header = xmsg;
  record->number = number;
  return MsgApiError::kNone;
}

MsgApiError SquishArea::DoKillMsg(uint32_t number) {
  WriteScope scope(this);
  if (scope.status() != MsgApiError::kNone) return scope.status();
  MsgApiError e = KillLocked(number);
  // header_ may hold what never reached the disk: read it again.
  if (e != MsgApiError::kNone) header_bytes_.clear();
  return e;
}

MsgApiError SquishArea::KillLocked(uint32_t number) {
  SquishIndexRecord rec;
  MsgApiError e = ReadIndex(number, &rec);
  if (e != MsgApiError::kNone) return e;
  if (!IsValidRecord(rec)) return MsgApiError::kCorruptedFile;
  Frame frame, prev, next, free_tail;
  e = ReadFrame(rec.offset, &frame);
  if (e != MsgApiError::kNone) return e;
  if (!IsMessageFrame(frame.header)) return MsgApiError::kCorruptedFile;
  // The index must name this very message, or the wrong one goes.
  if ((e = CheckOwner(rec)) != MsgApiError::kNone) return e;

  // The chain around the frame must agree with it before it is cut out.
  const uint32_t p = frame.header.prev_frame;
  // The last frame's next link may name a frame that a killed write never
  // made part of the base.
  const uint32_t n = header_.last_frame == rec.offset && NextIsLeftOver(frame)
                         ? 0
                         : frame.header.next_frame;
  if (p != 0) {
    e = ReadFrame(p, &prev);
    if (e != MsgApiError::kNone) return e;
    if (!IsMessageFrame(prev.header) || prev.header.next_frame != rec.offset) {
      return MsgApiError::kCorruptedFile;
    }
  } else if (header_.begin_frame != rec.offset) {
    return MsgApiError::kCorruptedFile;
  }
  if (n != 0) {
    e = ReadFrame(n, &next);
    if (e != MsgApiError::kNone) return e;
    if (!IsMessageFrame(next.header) || next.header.prev_frame != rec.offset) {
      return MsgApiError::kCorruptedFile;
    }
  } else if (header_.last_frame != rec.offset) {
    return MsgApiError::kCorruptedFile;
  }
  if (header_.last_free_frame != 0 &&
      (ReadFrame(header_.last_free_frame, &free_tail) != MsgApiError::kNone ||
       free_tail.header.frame_type !=
           static_cast<uint16_t>(SquishFrameType::kFree) ||
       free_tail.header.next_frame != 0)) {
    // Left half relinked by a killed change: the frame starts a new free
    // chain (the old free frames are only room).
    header_.free_frame = 0;
    header_.last_free_frame = 0;
  }
  std::string tail;
  const uint32_t count = header_.num_msg;
  if (number < count) {
    IoError io = ReadAt(sqi_.get(), uint64_t{number} * kSquishIndexRecordSize,
                        size_t{count - number} * kSquishIndexRecordSize, &tail);
    if (io != IoError::kOk) return ErrorFromIo(io);
    if (tail.size() != size_t{count - number} * kSquishIndexRecordSize) {
      return MsgApiError::kCorruptedFile;
    }
  }

  // The frame is marked as being changed (read as a message still), then
  // the index drops the message: from then on the index is one
  // record short of the base header (or, while the shift is under way,
  // shows it), which the next change sees and finishes the kill from
  // (RepairKilledKill). No index record ever names a free frame; the base
  // header comes last.
  frame.header.frame_type = static_cast<uint16_t>(SquishFrameType::kUpdate);
  if ((e = WriteFrameHeader(frame)) != MsgApiError::kNone) return e;
  // Its record is made invalid before the shift: a shift cut at a page
  // boundary leaves the first record it was writing as an invalid one or
  // as a second copy of an id, either of which the next change sees.
  {
    ByteWriter invalid;
    invalid.U32(kSquishInvalidUid);
    IoError io =
        WriteAt(sqi_.get(), uint64_t{number - 1} * kSquishIndexRecordSize + 4,
                invalid.data());
    if (io != IoError::kOk) {
      index_loaded_ = false;
      return ErrorFromIo(io);
    }
  }
  IoError io =
      WriteAt(sqi_.get(), uint64_t{number - 1} * kSquishIndexRecordSize, tail);
  if (io == IoError::kOk) {
    io = sqi_->Truncate(uint64_t{count - 1} * kSquishIndexRecordSize);
  }
  if (io != IoError::kOk) {
    index_loaded_ = false;
    return ErrorFromIo(io);
  }
  if (index_loaded_ && number - 1 < index_.size()) {
    index_.erase(index_.begin() + (number - 1));
  } else {
    index_loaded_ = false;
  }
  if (p != 0) {
    prev.header.next_frame = n;
    if ((e = WriteFrameHeader(prev)) != MsgApiError::kNone) return e;
  } else {
    header_.begin_frame = n;
  }
  if (n != 0) {
    next.header.prev_frame = p;
    if ((e = WriteFrameHeader(next)) != MsgApiError::kNone) return e;
  } else {
    header_.last_frame = p;
  }
  frame.header.frame_type = static_cast<uint16_t>(SquishFrameType::kFree);
  frame.header.next_frame = 0;
  frame.header.prev_frame = header_.last_free_frame;
  frame.header.msg_length = 0;
  frame.header.clen = 0;
  if ((e = WriteFrameHeader(frame)) != MsgApiError::kNone) return e;
  if (header_.last_free_frame != 0) {
    free_tail.header.next_frame = rec.offset;
    if ((e = WriteFrameHeader(free_tail)) != MsgApiError::kNone) return e;
  } else {
    header_.free_frame = rec.offset;
  }
  header_.last_free_frame = rec.offset;
  header_.num_msg = count - 1;
  return WriteHeader();
}

MsgApiError SquishArea::DoLock() {
  if (read_only_) return MsgApiError::kAccessDenied;
  IoError io = lock_.Acquire(sqd_.get(), 0, 1);
  if (io != IoError::kOk) return ErrorFromIo(io);
  MsgApiError e = Refresh();
  if (e != MsgApiError::kNone) lock_.Release();
  return e;
}

MsgApiError SquishArea::DoUnlock() {
  lock_.Release();
  return MsgApiError::kNone;
}

uint32_t SquishArea::DoMsgnToUid(uint32_t number) {
  if (!lock_.held() && Refresh() != MsgApiError::kNone) return 0;
  SquishIndexRecord rec;
  MsgApiError e = ReadIndex(number, &rec);
  if (e != MsgApiError::kNone) {
    SetMsgApiError(e);
    return 0;
  }
  return IsValidRecord(rec) ? rec.umsgid : 0;
}

uint32_t SquishArea::DoUidToMsgn(uint32_t uid, UidLookup lookup) {
  MsgApiError e = lock_.held() ? MsgApiError::kNone : Refresh();
  if (e == MsgApiError::kNone) e = LoadIndex();
  if (e != MsgApiError::kNone) {
    SetMsgApiError(e);
    return 0;
  }
  size_t pos = LowerBound(uid);
  if (pos == index_.size()) return 0;
  if (lookup == UidLookup::kExact && index_[pos].umsgid != uid) return 0;
  return static_cast<uint32_t>(pos + 1);
}

uint32_t SquishArea::DoHighMsg() {
  if (!lock_.held()) (void)Refresh();
  return header_.num_msg;
}

uint32_t SquishArea::DoNumMsg() { return DoHighMsg(); }

}  // namespace zam
