/*
 * Translates a *.MSG header in two stages: bytes to MsgFileHeader and on to XMsg when reading, and
 * the same way back when writing. The encoder and decoder hold no offsets; the order of their
 * calls is the file layout, so a change in one must be matched in the other.
 */
#include "msgapi/msg_file_format.h"

namespace zam {

void EncodeMsgFileHeader(const MsgFileHeader& h, ByteWriter* out) {
  out->Bytes(h.from.data(), h.from.size());
  out->Bytes(h.to.data(), h.to.size());
  out->Bytes(h.subject.data(), h.subject.size());
  out->Bytes(h.date.data(), h.date.size());
  out->U16(h.times_read);
  // The order crosses over: destination node before origination node, but origination net before
  // destination net.
  out->U16(h.dest_node);
  out->U16(h.orig_node);
  out->U16(h.cost);
  out->U16(h.orig_net);
  out->U16(h.dest_net);
  for (uint16_t w : h.stamps) out->U16(w);
  out->U16(h.reply_to);
  out->U16(h.attr);
  out->U16(h.next_reply);
}

bool DecodeMsgFileHeader(ByteReader* in, MsgFileHeader* h) {
  // Checked before anything is stored, so a short input leaves *h untouched.
  if (in->remaining() < kMsgFileHeaderSize) return false;
  in->Bytes(h->from.data(), h->from.size());
  in->Bytes(h->to.data(), h->to.size());
  in->Bytes(h->subject.data(), h->subject.size());
  in->Bytes(h->date.data(), h->date.size());
  // A text that fills its field has no NUL in the file. Its last byte is given up for one, so a
  // 36-byte name keeps 35 characters.
  h->from.back() = h->to.back() = h->subject.back() = h->date.back() = '\0';
  h->times_read = in->U16();
  h->dest_node = in->U16();
  h->orig_node = in->U16();
  h->cost = in->U16();
  h->orig_net = in->U16();
  h->dest_net = in->U16();
  for (uint16_t& w : h->stamps) w = in->U16();
  h->reply_to = in->U16();
  h->attr = in->U16();
  h->next_reply = in->U16();
  return in->ok();
}

XMsg XMsgFromMsgFile(const MsgFileHeader& h) {
  XMsg m;
  m.attr = h.attr;
  m.from = h.from;
  m.to = h.to;
  m.subject = h.subject;
  m.date_text = h.date;
  m.orig.net = static_cast<int16_t>(h.orig_net);
  m.orig.node = static_cast<int16_t>(h.orig_node);
  m.dest.net = static_cast<int16_t>(h.dest_net);
  m.dest.node = static_cast<int16_t>(h.dest_node);
  // 0x4093 passes as a date, while a zone such as 2 has month 0 and does not. In the second case
  // both stamps stay unset and the date text is tried below.
  if (IsValidDosDate(h.stamps[0])) {
    m.date_written = {h.stamps[0], h.stamps[1]};
    m.date_arrived = {h.stamps[2], h.stamps[3]};
  } else {
    m.dest.zone = static_cast<int16_t>(h.stamps[0]);
    m.orig.zone = static_cast<int16_t>(h.stamps[1]);
    m.dest.point = static_cast<int16_t>(h.stamps[2]);
    m.orig.point = static_cast<int16_t>(h.stamps[3]);
  }
  if (m.date_written.date == 0) {
    DosStamp parsed;
    if (ParseFtsDate(FieldText(h.date), &parsed)) {
      m.date_written = parsed;
      if (m.date_arrived.date == 0) m.date_arrived = parsed;
    }
  }
  m.reply_to = h.reply_to;
  m.replies[0] = h.next_reply;
  return m;
}

MsgFileHeader MsgFileFromXMsg(const XMsg& m, const MsgFileHeader& base) {
  MsgFileHeader h = base;
  h.from = m.from;
  h.to = m.to;
  h.subject = m.subject;
  h.from.back() = h.to.back() = h.subject.back() = '\0';
  if (FieldText(m.date_text).empty()) {
    FormatFtsDate(m.date_written, &h.date);
  } else {
    h.date = m.date_text;
    h.date.back() = '\0';
  }
  h.dest_node = static_cast<uint16_t>(m.dest.node);
  h.orig_node = static_cast<uint16_t>(m.orig.node);
  h.orig_net = static_cast<uint16_t>(m.orig.net);
  h.dest_net = static_cast<uint16_t>(m.dest.net);
  // Only dates go here, so the zones and points of `m` are not in the result.
  h.stamps = {m.date_written.date, m.date_written.time, m.date_arrived.date,
              m.date_arrived.time};
  // A number that does not fit becomes 0, no link; cut to 16 bits, 65537 would point to message 1.
  h.reply_to = static_cast<uint16_t>(m.reply_to > 0xFFFF ? 0 : m.reply_to);
  h.attr = static_cast<uint16_t>(m.attr & 0xFFFF);
  h.next_reply =
      static_cast<uint16_t>(m.replies[0] > 0xFFFF ? 0 : m.replies[0]);
  return h;
}

}  // namespace zam
