// The repair of a kill that a killed run left half done: see
// SquishArea::RepairKilledKill() in squish_area.h.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "msgapi/squish_area.h"
#include "msgapi/xmsg.h"

namespace zam {

void SquishArea::RepairIfKilled() {
  // Ids that do not ascend or an invalid record: a kill stopped inside its
  // index shift (a write of many records, which a kill can cut at a page).
  // Anything else is left to the checks of the change itself.
  const MsgApiError e = LoadIndex();
  if (e == MsgApiError::kCorruptedFile ||
      (e == MsgApiError::kNone && std::any_of(index_.begin(), index_.end(),
                                              [](const SquishIndexRecord& r) {
                                                return !IsValidRecord(r);
                                              }))) {
    (void)RepairKilledKill(/*write=*/true);
  }
}

MsgApiError SquishArea::RepairKilledKill(bool write) {
  const uint32_t count = header_.num_msg;
  if (count == 0) return MsgApiError::kCorruptedFile;
  uint64_t sqi_size = 0;
  if (IoError e = sqi_->Size(&sqi_size); e != IoError::kOk) {
    return ErrorFromIo(e);
  }
  const size_t records = static_cast<size_t>(
      std::min<uint64_t>(sqi_size / kSquishIndexRecordSize, count));
  std::vector<SquishIndexRecord> old;
  if (MsgApiError e = ReadIndexRecords(records, &old);
      e != MsgApiError::kNone) {
    return e;
  }
  // The message and its id as the frame at `offset` holds them.
  auto frame_uid = [&](uint32_t offset, XMsg* xmsg) -> bool {
    std::string head;
    return ReadAt(sqd_.get(), uint64_t{offset} + kSquishFrameHeaderSize,
                  kXMsgSize, &head) == IoError::kOk &&
           [&] {
             ByteReader hr(head);
             return DecodeXMsg(&hr, xmsg) && (xmsg->attr & kMsgUid) != 0;
           }();
  };
  // An index record the shift left behind: the one before it again, or
  // one that does not name its message.
  auto unsound = [&](size_t i, uint32_t kept_offset) {
    if (old[i].offset == kept_offset) return true;
    Frame f;
    XMsg xmsg;
    return ReadFrame(old[i].offset, &f) != MsgApiError::kNone ||
           !IsMessageFrame(f.header) || !frame_uid(old[i].offset, &xmsg) ||
           xmsg.umsgid != old[i].umsgid;
  };

  // The message chain read forward: the count, or one fewer once the kill
  // has relinked it.
  std::vector<Frame> chain;
  for (uint32_t ofs = header_.begin_frame; ofs != 0;) {
    Frame f;
    if (chain.size() >= count || ReadFrame(ofs, &f) != MsgApiError::kNone ||
        !IsMessageFrame(f.header)) {
      return MsgApiError::kCorruptedFile;
    }
    chain.push_back(f);
    ofs = f.header.next_frame;
  }
  // Chain and index in step: the chain may hold the killed message (marked
  // as being changed) that the index has dropped, the index one record the
  // shift left behind.
  std::vector<Frame> kept;
  std::optional<Frame> killed;
  bool skipped_record = false;
  size_t i = 0;
  for (const Frame& f : chain) {
    const uint32_t last_kept = kept.empty() ? 0 : kept.back().offset;
    if (i < records && old[i].offset == f.offset && IsValidRecord(old[i])) {
      kept.push_back(f);
      ++i;
    } else if (!skipped_record && i + 1 < records &&
               old[i + 1].offset == f.offset && unsound(i, last_kept)) {
      skipped_record = true;
      kept.push_back(f);
      i += 2;
    } else if (!killed && f.header.frame_type ==
                              static_cast<uint16_t>(SquishFrameType::kUpdate)) {
      killed = f;
    } else {
      return MsgApiError::kCorruptedFile;
    }
  }
  if (i + 1 == records && !skipped_record &&
      unsound(i, kept.empty() ? 0 : kept.back().offset)) {
    ++i;
  }
  if (i != records || kept.size() + 1 != count) {
    return MsgApiError::kCorruptedFile;
  }
  // The records again, from the frames themselves.
  std::vector<SquishIndexRecord> fixed;
  uint32_t last_uid = 0;
  for (const Frame& f : kept) {
    XMsg xmsg;
    if (!frame_uid(f.offset, &xmsg) || xmsg.umsgid <= last_uid ||
        xmsg.umsgid >= header_.uid) {
      return MsgApiError::kCorruptedFile;
    }
    last_uid = xmsg.umsgid;
    fixed.push_back(SquishIndexRecord{
        f.offset, xmsg.umsgid, SquishIndexHash(FieldText(xmsg.to), xmsg.attr)});
  }
  // The free chain as far as it holds together; a frame the kill had
  // appended to it is found past last_free_frame.
  SquishBaseHeader h = header_;
  h.num_msg = count - 1;
  h.begin_frame = kept.empty() ? 0 : kept.front().offset;
  h.last_frame = kept.empty() ? 0 : kept.back().offset;
  Frame free_tail;
  {
    uint32_t prev = 0;
    size_t steps = 0;
    for (uint32_t ofs = h.free_frame; ofs != 0; ++steps) {
      Frame f;
      if (steps > count + header_.end_frame / kSquishFrameHeaderSize ||
          ReadFrame(ofs, &f) != MsgApiError::kNone ||
          f.header.frame_type !=
              static_cast<uint16_t>(SquishFrameType::kFree) ||
          f.header.prev_frame != prev) {
        prev = 0;
        h.free_frame = 0;
        break;
      }
      free_tail = f;
      prev = ofs;
      ofs = f.header.next_frame;
    }
    h.last_free_frame = prev;
  }
  if (!write) {
    // Read as the finished kill would leave it; the next writer writes it.
    repaired_in_memory_ = true;
    header_ = h;
    index_ = std::move(fixed);
    index_loaded_ = true;
    return MsgApiError::kNone;
  }
  size_t first = 0;
  while (first < fixed.size() && first < old.size() &&
         fixed[first] == old[first]) {
    ++first;
  }
  ByteWriter w;
  for (size_t n = first; n < fixed.size(); ++n) {
    EncodeIndexRecord(fixed[n], &w);
  }
  IoError io =
      WriteAt(sqi_.get(), uint64_t{first} * kSquishIndexRecordSize, w.data());
  if (io == IoError::kOk) {
    io = sqi_->Truncate(uint64_t{fixed.size()} * kSquishIndexRecordSize);
  }
  index_loaded_ = false;
  if (io != IoError::kOk) return ErrorFromIo(io);
  for (size_t n = 0; n < kept.size(); ++n) {
    const uint32_t prev = n == 0 ? 0 : kept[n - 1].offset;
    const uint32_t next = n + 1 == kept.size() ? 0 : kept[n + 1].offset;
    if (kept[n].header.prev_frame != prev ||
        kept[n].header.next_frame != next) {
      kept[n].header.prev_frame = prev;
      kept[n].header.next_frame = next;
      if (MsgApiError e = WriteFrameHeader(kept[n]); e != MsgApiError::kNone) {
        return e;
      }
    }
  }
  if (killed) {
    killed->header.frame_type = static_cast<uint16_t>(SquishFrameType::kFree);
    killed->header.next_frame = 0;
    killed->header.prev_frame = h.last_free_frame;
    killed->header.msg_length = 0;
    killed->header.clen = 0;
    if (MsgApiError e = WriteFrameHeader(*killed); e != MsgApiError::kNone) {
      return e;
    }
    if (h.last_free_frame != 0) {
      free_tail.header.next_frame = killed->offset;
      if (MsgApiError e = WriteFrameHeader(free_tail);
          e != MsgApiError::kNone) {
        return e;
      }
    } else {
      h.free_frame = killed->offset;
    }
    h.last_free_frame = killed->offset;
  }
  header_ = h;
  repaired_in_memory_ = false;
  return WriteHeader();
}

}  // namespace zam
