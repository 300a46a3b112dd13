// One record of the pending-attach file: an attachment queued for a
// destination that was busy, re-sent by the next run.
//
// On disk, little-endian, no padding:
//   0  u8   prefix code (0 none, 1 "^", 2 "#")
//   1  s16  zone        3 s16 net      5 s16 node      7 s16 point
//   9  u8   flavour letter ('F', 'H', 'C', 'D')
//  10  u16  n, the length of the path
//  12  n    the path, no terminator
#ifndef ZAM_OUTBOUND_PENDING_RECORD_H_
#define ZAM_OUTBOUND_PENDING_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/fido_address.h"

namespace zam {

// The control character before a flow-file line.
enum class AttachPrefix : uint8_t {
  kNone = 0,
  kDelete = 1,    // "^": the mailer deletes the file once sent
  kTruncate = 2,  // "#": the mailer truncates it to zero once sent
};

// The character written before the path: '^', '#', or 0 for none (also for
// a code that is none of the above).
char AttachPrefixChar(uint8_t code);

inline constexpr size_t kPendingHeaderSize = 12;
// Longer paths are skipped when the file is read back; the writer refuses
// them so that no queued attach is lost on the way.
inline constexpr size_t kMaxPendingPath = 259;

struct PendingHeader {
  uint8_t prefix = 0;  // an AttachPrefix code, as stored
  FidoAddress address;
  char flavour = 'F';
  uint16_t path_length = 0;
};

struct PendingRecord {
  uint8_t prefix = 0;
  FidoAddress address;
  char flavour = 'F';
  std::string path;
};

// Appends the encoding of `record` to *out. False (nothing appended) when
// the path is longer than kMaxPendingPath.
[[nodiscard]] bool EncodePendingRecord(const PendingRecord& record,
                                       std::string* out);

// Decodes a header from the first kPendingHeaderSize bytes of `bytes`.
// False when fewer bytes are given.
[[nodiscard]] bool DecodePendingHeader(std::span<const uint8_t> bytes,
                                       PendingHeader* out);

enum class DecodeResult {
  kOk,         // *out holds the record; *consumed its size
  kTruncated,  // `bytes` ends inside the record
  kTooLong,    // the path is longer than kMaxPendingPath; *consumed covers
               // the whole record so the caller can skip it
};
// Decodes the record at the start of `bytes`.
[[nodiscard]] DecodeResult DecodePendingRecord(std::span<const uint8_t> bytes,
                                               PendingRecord* out,
                                               size_t* consumed);

}  // namespace zam

#endif  // ZAM_OUTBOUND_PENDING_RECORD_H_
