#include "outbound/pending_record.h"

namespace zam {
namespace {

// Little-endian fields over a span; every read checks the bounds first.
class LeReader {
 public:
  explicit LeReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool U8(uint8_t* v) {
    if (!Has(1)) return false;
    *v = bytes_[pos_++];
    return true;
  }
  bool U16(uint16_t* v) {
    if (!Has(2)) return false;
    *v = static_cast<uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool S16(int16_t* v) {
    uint16_t u;
    if (!U16(&u)) return false;
    *v = static_cast<int16_t>(u);
    return true;
  }
  bool Bytes(size_t n, std::string* out) {
    if (!Has(n)) return false;
    out->assign(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return true;
  }
  size_t pos() const { return pos_; }

 private:
  bool Has(size_t n) const { return bytes_.size() - pos_ >= n; }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

class LeWriter {
 public:
  explicit LeWriter(std::string* out) : out_(out) {}
  void U8(uint8_t v) { out_->push_back(static_cast<char>(v)); }
  void U16(uint16_t v) {
    out_->push_back(static_cast<char>(v & 0xFF));
    out_->push_back(static_cast<char>(v >> 8));
  }
  void S16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void Bytes(std::string_view s) { out_->append(s); }

 private:
  std::string* out_;
};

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
  if (record.path.size() > kMaxPendingPath) return false;
  LeWriter w(out);
  w.U8(record.prefix);
  w.S16(record.address.zone);
  w.S16(record.address.net);
  w.S16(record.address.node);
  w.S16(record.address.point);
  w.U8(static_cast<uint8_t>(record.flavour));
  w.U16(static_cast<uint16_t>(record.path.size()));
  w.Bytes(record.path);
  return true;
}

bool DecodePendingHeader(std::span<const uint8_t> bytes, PendingHeader* out) {
  LeReader r(bytes);
  PendingHeader h;
  uint8_t flavour;
  if (!r.U8(&h.prefix) || !r.S16(&h.address.zone) || !r.S16(&h.address.net) ||
      !r.S16(&h.address.node) || !r.S16(&h.address.point) || !r.U8(&flavour) ||
      !r.U16(&h.path_length)) {
    return false;
  }
  h.flavour = static_cast<char>(flavour);
  *out = h;
  return true;
}

DecodeResult DecodePendingRecord(std::span<const uint8_t> bytes,
                                 PendingRecord* out, size_t* consumed) {
  PendingHeader h;
  if (!DecodePendingHeader(bytes, &h)) return DecodeResult::kTruncated;
  if (h.path_length > kMaxPendingPath) {
    *consumed = kPendingHeaderSize + h.path_length;
    return DecodeResult::kTooLong;
  }
  LeReader r(bytes.subspan(kPendingHeaderSize));
  std::string path;
  if (!r.Bytes(h.path_length, &path)) return DecodeResult::kTruncated;
  out->prefix = h.prefix;
  out->address = h.address;
  out->flavour = h.flavour;
  out->path = std::move(path);
  *consumed = kPendingHeaderSize + h.path_length;
  return DecodeResult::kOk;
}

}  // namespace zam
