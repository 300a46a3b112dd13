/*
 * Turns the three fixed-size Squish records into bytes and back, and computes the name hash kept
 * in the index. Each encoder appends its fields in on-disk order and the matching decoder reads
 * them in that same order, so the two lists must change together. A decoder tests the remaining
 * length before its first read, so short input returns false with the record untouched. Field
 * values pass through unchecked.
 */
#include "msgapi/squish_format.h"

#include "msgapi/xmsg.h"

namespace zam {

void EncodeSquishHeader(const SquishBaseHeader& h, ByteWriter* out) {
  out->U16(h.len);
  out->U16(h.reserved1);
  out->U32(h.num_msg);
  out->U32(h.high_msg);
  out->U32(h.skip_msg);
  out->U32(h.high_water);
  out->U32(h.uid);
  out->Bytes(h.base.data(), h.base.size());
  out->U32(h.begin_frame);
  out->U32(h.last_frame);
  out->U32(h.free_frame);
  out->U32(h.last_free_frame);
  out->U32(h.end_frame);
  out->U32(h.max_msg);
  out->U16(h.keep_days);
  out->U16(h.frame_header_size);
  out->Bytes(h.reserved.data(), h.reserved.size());
}

bool DecodeSquishHeader(ByteReader* in, SquishBaseHeader* h) {
  if (in->remaining() < kSquishHeaderSize) return false;
  h->len = in->U16();
  h->reserved1 = in->U16();
  h->num_msg = in->U32();
  h->high_msg = in->U32();
  h->skip_msg = in->U32();
  h->high_water = in->U32();
  h->uid = in->U32();
  in->Bytes(h->base.data(), h->base.size());
  h->begin_frame = in->U32();
  h->last_frame = in->U32();
  h->free_frame = in->U32();
  h->last_free_frame = in->U32();
  h->end_frame = in->U32();
  h->max_msg = in->U32();
  h->keep_days = in->U16();
  h->frame_header_size = in->U16();
  in->Bytes(h->reserved.data(), h->reserved.size());
  return in->ok();
}

void EncodeFrameHeader(const SquishFrameHeader& f, ByteWriter* out) {
  out->U32(f.id);
  out->U32(f.next_frame);
  out->U32(f.prev_frame);
  out->U32(f.frame_length);
  out->U32(f.msg_length);
  out->U32(f.clen);
  out->U16(f.frame_type);
  out->U16(f.reserved);
}

bool DecodeFrameHeader(ByteReader* in, SquishFrameHeader* f) {
  // Six 32-bit and two 16-bit fields make the 28 bytes tested for here.
  if (in->remaining() < kSquishFrameHeaderSize) return false;
  f->id = in->U32();
  f->next_frame = in->U32();
  f->prev_frame = in->U32();
  f->frame_length = in->U32();
  f->msg_length = in->U32();
  f->clen = in->U32();
  f->frame_type = in->U16();
  f->reserved = in->U16();
  return in->ok();
}

void EncodeIndexRecord(const SquishIndexRecord& r, ByteWriter* out) {
  out->U32(r.offset);
  out->U32(r.umsgid);
  out->U32(r.hash);
}

bool DecodeIndexRecord(ByteReader* in, SquishIndexRecord* r) {
  if (in->remaining() < kSquishIndexRecordSize) return false;
  r->offset = in->U32();
  r->umsgid = in->U32();
  r->hash = in->U32();
  return in->ok();
}

// Each byte shifts the hash left by four bits and is added: "All" goes 0x61, 0x67C, 0x682C.
uint32_t SquishHash(std::string_view to) {
  uint32_t h = 0;
  for (char ch : to) {
    // Without the unsigned cast, a byte such as 0xA8 would sign-extend where char is signed and
    // give another hash.
    uint32_t c = static_cast<unsigned char>(ch);
    if (c == 0) break;
    if (c >= 'A' && c <= 'Z') c += 32;
    h = (h << 4) + c;
    uint32_t g = h & 0xF0000000u;
    // OR folding, and g stays in: that is what the bases out there hold.
    if (g != 0) h |= (g >> 24) | g;
  }
  // Bit 31 is cleared because SquishIndexHash uses it for the received flag.
  return h & 0x7FFFFFFFu;
}

uint32_t SquishIndexHash(std::string_view to, uint32_t attr) {
  return SquishHash(to) | ((attr & kMsgRead) ? 0x80000000u : 0);
}

}  // namespace zam
