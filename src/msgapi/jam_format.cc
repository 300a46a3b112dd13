/*
 * Converts JAM records between structs and their little-endian bytes, and JAM's attribute bits,
 * CRCs and times to and from the forms used elsewhere. Each encoder and its decoder must list the
 * fields in the same order, since that order is the disk layout. Decoders read first and test the
 * reader's ok() at the end, so a false result can leave the output partly filled and it must not
 * be used.
 */
#include "msgapi/jam_format.h"

#include <array>
#include <chrono>
#include <cstring>

#include "core/crc32.h"

namespace zam {

namespace {

// ok() is tested before the comparison, so a short read never has its sig bytes looked at.
bool ReadSignature(ByteReader* in) {
  char sig[4];
  in->Bytes(sig, sizeof(sig));
  return in->ok() && std::memcmp(sig, kJamSignature, sizeof(sig)) == 0;
}

// The pairs of bits both attribute words know.
struct AttrPair {
  uint32_t msg;
  uint32_t jam;
};
// One table serves both directions, so a bit must appear in one row only. Bits without a row, such
// as kJamDeleted and the kJamType bits, are dropped by the conversions and have to be handled by
// the caller.
constexpr std::array<AttrPair, 13> kAttrPairs{{
    {kMsgPrivate, kJamPrivate},
    {kMsgCrash, kJamCrash},
    {kMsgRead, kJamRead},
    {kMsgSent, kJamSent},
    {kMsgFileAttached, kJamFileAttach},
    {kMsgInTransit, kJamInTransit},
    {kMsgOrphan, kJamOrphan},
    {kMsgKillSent, kJamKillSent},
    {kMsgLocal, kJamLocal},
    {kMsgHold, kJamHold},
    {kMsgFileRequest, kJamFileRequest},
    {kMsgReceiptRequest, kJamReceiptRequest},
    {kMsgAuditRequest, kJamConfirmRequest},
}};

}  // namespace

void EncodeJamBaseHeader(const JamBaseHeader& h, ByteWriter* out) {
  out->Bytes(kJamSignature, sizeof(kJamSignature));
  out->U32(h.date_created);
  out->U32(h.mod_counter);
  out->U32(h.active_msgs);
  out->U32(h.password_crc);
  out->U32(h.base_msg_num);
  // The signature and five words take 4 + 5 * 4 = 24 bytes; the other 1000 are filler that brings
  // the record to its full size.
  out->Zeros(kJamBaseHeaderSize - 24);
}

bool DecodeJamBaseHeader(ByteReader* in, JamBaseHeader* h) {
  if (!ReadSignature(in)) return false;
  h->date_created = in->U32();
  h->mod_counter = in->U32();
  h->active_msgs = in->U32();
  h->password_crc = in->U32();
  h->base_msg_num = in->U32();
  // Skipping the filler makes a base header cut anywhere before byte 1024 fail, even when all the
  // fields were there.
  in->Skip(kJamBaseHeaderSize - 24);
  return in->ok();
}

void EncodeJamMsgHeader(const JamMsgHeader& h, ByteWriter* out) {
  out->Bytes(kJamSignature, sizeof(kJamSignature));
  out->U16(h.revision);
  out->U16(h.reserved);
  // Signature, revision and reserved take 8 bytes and these 17 words 68, which gives the 76 of
  // kJamMsgHeaderSize.
  for (uint32_t v :
       {h.subfield_len, h.times_read, h.msgid_crc, h.reply_crc, h.reply_to,
        h.reply_1st, h.reply_next, h.date_written, h.date_received,
        h.date_processed, h.message_number, h.attribute, h.attribute2,
        h.txt_offset, h.txt_len, h.password_crc, h.cost}) {
    out->U32(v);
  }
}

bool DecodeJamMsgHeader(ByteReader* in, JamMsgHeader* h) {
  if (!ReadSignature(in)) return false;
  h->revision = in->U16();
  h->reserved = in->U16();
  for (uint32_t* v :
       {&h->subfield_len, &h->times_read, &h->msgid_crc, &h->reply_crc,
        &h->reply_to, &h->reply_1st, &h->reply_next, &h->date_written,
        &h->date_received, &h->date_processed, &h->message_number,
        &h->attribute, &h->attribute2, &h->txt_offset, &h->txt_len,
        &h->password_crc, &h->cost}) {
    *v = in->U32();
  }
  // The encoder writes whatever revision the struct holds; it is refused only here.
  return in->ok() && h->revision == kJamRevision;
}

void EncodeJamSubfields(const std::vector<JamSubfield>& fields,
                        ByteWriter* out) {
  for (const JamSubfield& f : fields) {
    out->U16(f.id);
    out->U16(f.hi_id);
    // The length comes from the data itself, with no terminator or padding: "Sysop" takes 8 + 5 =
    // 13 bytes. The total for the header's subfield_len is left to the caller.
    out->U32(static_cast<uint32_t>(f.data.size()));
    out->Bytes(f.data.data(), f.data.size());
  }
}

bool DecodeJamSubfields(ByteReader* in, std::vector<JamSubfield>* fields) {
  fields->clear();
  // Empty input is valid and gives no fields. One to seven stray bytes at the end fail, as they
  // cannot hold a subfield header.
  while (in->ok() && in->remaining() > 0) {
    JamSubfield f;
    f.id = in->U16();
    f.hi_id = in->U16();
    const uint32_t len = in->U32();
    // This must come before the resize, or a damaged length such as 0x0100000A would allocate 16
    // MB before failing.
    if (!in->ok() || len > in->remaining()) return false;
    f.data.resize(len);
    in->Bytes(f.data.data(), len);
    fields->push_back(std::move(f));
  }
  return in->ok();
}

void EncodeJamIndexRecord(const JamIndexRecord& r, ByteWriter* out) {
  out->U32(r.user_crc);
  out->U32(r.hdr_offset);
}

bool DecodeJamIndexRecord(ByteReader* in, JamIndexRecord* r) {
  r->user_crc = in->U32();
  r->hdr_offset = in->U32();
  return in->ok();
}

void EncodeJamLastRead(const JamLastRead& r, ByteWriter* out) {
  out->U32(r.user_crc);
  out->U32(r.user_id);
  out->U32(r.last_read);
  out->U32(r.high_read);
}

bool DecodeJamLastRead(ByteReader* in, JamLastRead* r) {
  r->user_crc = in->U32();
  r->user_id = in->U32();
  r->last_read = in->U32();
  r->high_read = in->U32();
  return in->ok();
}

uint32_t JamCrc(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Only ASCII letters are changed, so the CRC does not depend on the locale and bytes above 127
    // count as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Crc32Update returns the inverted, finished CRC, and the complement undoes that: "123456789"
  // gives 0x340BC6D9, not 0xCBF43926. Empty text gives 0xFFFFFFFF, the same value as kJamNone.
  return ~Crc32Update(0, lower.data(), lower.size());
}

uint32_t JamAttributeFromMsg(uint32_t attr) {
  uint32_t out = 0;
  for (const AttrPair& p : kAttrPairs) {
    if ((attr & p.msg) != 0) out |= p.jam;
  }
  return out;
}

uint32_t MsgAttributeFromJam(uint32_t attr) {
  uint32_t out = 0;
  for (const AttrPair& p : kAttrPairs) {
    if ((attr & p.jam) != 0) out |= p.msg;
  }
  return out;
}

uint32_t JamTimeFromDos(const DosStamp& stamp) {
  if (!IsValidDosDate(stamp.date)) return 0;
  using namespace std::chrono;
  // The date packs year - 1980, month and day in 7, 4 and 5 bits: 0x5C21 is 46, 1, 1, or 1 January
  // 2026.
  const year_month_day ymd{year{1980 + (stamp.date >> 9)},
                           month{static_cast<unsigned>((stamp.date >> 5) & 15)},
                           day{static_cast<unsigned>(stamp.date & 31)}};
  // A day past the month's end, such as 30 February, would otherwise be counted on into March.
  if (!ymd.ok()) return 0;
  const int64_t days = sys_days{ymd}.time_since_epoch().count();
  const int64_t secs = days * 86400 + (stamp.time >> 11) * 3600 +
                       ((stamp.time >> 5) & 63) * 60 + (stamp.time & 31) * 2;
  return static_cast<uint32_t>(secs);
}

DosStamp DosFromJamTime(uint32_t t) {
  using namespace std::chrono;
  const sys_seconds at{seconds{t}};
  const sys_days d = floor<days>(at);
  const year_month_day ymd{d};
  const int64_t rest = (at - d).count();
  DosStamp s;
  const int y = static_cast<int>(ymd.year());
  // A DOS year has 7 bits counted from 1980; a time outside that range gives the default stamp.
  if (y < 1980 || y > 2107) return s;
  s.date = static_cast<uint16_t>(static_cast<unsigned>(ymd.day()) |
                                 static_cast<unsigned>(ymd.month()) << 5 |
                                 (y - 1980) << 9);
  // DOS keeps seconds in steps of two, so an odd second is rounded down.
  s.time = static_cast<uint16_t>((rest % 60) / 2 | ((rest / 60) % 60) << 5 |
                                 (rest / 3600) << 11);
  return s;
}

}  // namespace zam
