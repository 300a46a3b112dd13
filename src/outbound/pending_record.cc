/*
 * Turns queued attaches into bytes and back. Encoding appends the header fields and then the path
 * to a string; decoding reads the fields in that same order, header first, so a record's length is
 * known before its path is at hand. A change to one direction needs the same change in the other
 * and in kPendingHeaderSize.
 */
#include "outbound/pending_record.h"

#include "core/byte_buffer.h"

namespace zam {
namespace {

std::string_view AsText(std::span<const uint8_t> bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()),
                          bytes.size());
}

}  // namespace

char AttachPrefixChar(uint8_t code) {
  switch (static_cast<AttachPrefix>(code)) {
    case AttachPrefix::kDelete:
      return '^';
    case AttachPrefix::kTruncate:
      return '#';
    case AttachPrefix::kNone:
      break;
  }
  return 0;
}

bool EncodePendingRecord(const PendingRecord& record, std::string* out) {
  // Checked before anything is written, so a refusal leaves *out as it was; it also keeps the cast
  // of the length to 16 bits exact.
  if (record.path.size() > kMaxPendingPath) return false;
  ByteWriter w;
  w.U8(record.prefix);
  w.S16(record.address.zone);
  w.S16(record.address.net);
  w.S16(record.address.node);
  w.S16(record.address.point);
  w.U8(static_cast<uint8_t>(record.flavour));
  w.U16(static_cast<uint16_t>(record.path.size()));
  w.Bytes(record.path.data(), record.path.size());
  out->append(w.data());
  return true;
}

bool DecodePendingHeader(std::span<const uint8_t> bytes, PendingHeader* out) {
  ByteReader r(AsText(bytes));
  PendingHeader h;
  h.prefix = r.U8();
  h.address.zone = r.S16();
  h.address.net = r.S16();
  h.address.node = r.S16();
  h.address.point = r.S16();
  h.flavour = static_cast<char>(r.U8());
  h.path_length = r.U16();
  // The fields are read into a local header and tested once, so *out stays untouched when bytes
  // are missing.
  if (!r.ok()) return false;
  *out = h;
  return true;
}

DecodeResult DecodePendingRecord(std::span<const uint8_t> bytes,
                                 PendingRecord* out, size_t* consumed) {
  PendingHeader h;
  if (!DecodePendingHeader(bytes, &h)) return DecodeResult::kTruncated;
  // Tested before the path is looked for, so a bare header is enough to skip by: a length of 260
  // gives 12 + 260 = 272.
  if (h.path_length > kMaxPendingPath) {
    *consumed = kPendingHeaderSize + h.path_length;
    return DecodeResult::kTooLong;
  }
  const std::string_view rest = AsText(bytes.subspan(kPendingHeaderSize));
  // Neither *out nor *consumed has been set here, so the caller can supply more bytes and decode
  // again.
  if (rest.size() < h.path_length) return DecodeResult::kTruncated;
  out->prefix = h.prefix;
  out->address = h.address;
  out->flavour = h.flavour;
  out->path.assign(rest.substr(0, h.path_length));
  *consumed = kPendingHeaderSize + h.path_length;
  return DecodeResult::kOk;
}

}  // namespace zam
