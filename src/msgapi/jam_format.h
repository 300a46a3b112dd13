// The records of a JAM message base: the 1024-byte base header at the
// start of the .jhr file, the 76-byte fixed part of every message header
// with the subfields that follow it, the 8-byte records of the .jdx index
// and the 16-byte lastread records of the .jlr file. All little-endian.
#ifndef ZAM_MSGAPI_JAM_FORMAT_H_
#define ZAM_MSGAPI_JAM_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_buffer.h"
#include "msgapi/xmsg.h"

namespace zam {

inline constexpr size_t kJamBaseHeaderSize = 1024;
inline constexpr size_t kJamMsgHeaderSize = 76;
inline constexpr size_t kJamIndexRecordSize = 8;
inline constexpr size_t kJamLastReadSize = 16;
inline constexpr size_t kJamSubfieldHeaderSize = 8;
inline constexpr char kJamSignature[4] = {'J', 'A', 'M', '\0'};
inline constexpr uint16_t kJamRevision = 1;
// An index record of a deleted message: both words all ones.
inline constexpr uint32_t kJamNone = 0xFFFFFFFFu;

struct JamBaseHeader {
  uint32_t date_created = 0;  // seconds since 1970, local time
  uint32_t mod_counter = 0;   // grows with every change
  uint32_t active_msgs = 0;   // messages not deleted
  uint32_t password_crc = kJamNone;
  uint32_t base_msg_num = 1;  // number of the first index record
};

// JAM attribute bits (the header's Attribute word).
enum JamAttribute : uint32_t {
  kJamLocal = 0x00000001,
  kJamInTransit = 0x00000002,
  kJamPrivate = 0x00000004,
  kJamRead = 0x00000008,
  kJamSent = 0x00000010,
  kJamKillSent = 0x00000020,
  kJamHold = 0x00000080,
  kJamCrash = 0x00000100,
  kJamFileRequest = 0x00001000,
  kJamFileAttach = 0x00002000,
  kJamReceiptRequest = 0x00010000,
  kJamConfirmRequest = 0x00020000,
  kJamOrphan = 0x00040000,
  kJamTypeLocal = 0x00800000,
  kJamTypeEcho = 0x01000000,
  kJamTypeNet = 0x02000000,
  kJamDeleted = 0x80000000,
};

// Subfield ids.
enum JamSubfieldId : uint16_t {
  kJamOAddress = 0,
  kJamDAddress = 1,
  kJamSenderName = 2,
  kJamReceiverName = 3,
  kJamMsgId = 4,
  kJamReplyId = 5,
  kJamSubject = 6,
  kJamPid = 7,
  kJamTrace = 8,
  kJamEnclosedFile = 9,
  kJamFtsKludge = 2000,
  kJamSeenBy2D = 2001,
  kJamPath2D = 2002,
  kJamFlags = 2003,
  kJamTzUtcInfo = 2004,
};

struct JamSubfield {
  uint16_t id = 0;
  uint16_t hi_id = 0;
  std::string data;
  friend bool operator==(const JamSubfield&, const JamSubfield&) = default;
};

// The fixed part of a message header.
struct JamMsgHeader {
  uint16_t revision = kJamRevision;
  uint16_t reserved = 0;
  uint32_t subfield_len = 0;  // bytes of subfields after the fixed part
  uint32_t times_read = 0;
  uint32_t msgid_crc = kJamNone;
  uint32_t reply_crc = kJamNone;
  uint32_t reply_to = 0;
  uint32_t reply_1st = 0;
  uint32_t reply_next = 0;
  uint32_t date_written = 0;  // seconds since 1970, local time
  uint32_t date_received = 0;
  uint32_t date_processed = 0;
  uint32_t message_number = 0;
  uint32_t attribute = 0;
  uint32_t attribute2 = 0;
  uint32_t txt_offset = 0;
  uint32_t txt_len = 0;
  uint32_t password_crc = kJamNone;
  uint32_t cost = 0;
};

struct JamIndexRecord {
  uint32_t user_crc = kJamNone;  // JamCrc of the lower-cased to-name
  uint32_t hdr_offset = kJamNone;
  bool deleted() const { return hdr_offset == kJamNone; }
};

struct JamLastRead {
  uint32_t user_crc = 0;
  uint32_t user_id = 0;
  uint32_t last_read = 0;
  uint32_t high_read = 0;
};

void EncodeJamBaseHeader(const JamBaseHeader& h, ByteWriter* out);
// False when fewer than 1024 bytes remain or the signature is wrong.
[[nodiscard]] bool DecodeJamBaseHeader(ByteReader* in, JamBaseHeader* h);

void EncodeJamMsgHeader(const JamMsgHeader& h, ByteWriter* out);
// False when fewer than 76 bytes remain, or the signature or revision is
// wrong.
[[nodiscard]] bool DecodeJamMsgHeader(ByteReader* in, JamMsgHeader* h);

void EncodeJamSubfields(const std::vector<JamSubfield>& fields,
                        ByteWriter* out);
// Parses exactly `in`'s bytes into subfields; false when one runs past the
// end.
[[nodiscard]] bool DecodeJamSubfields(ByteReader* in,
                                      std::vector<JamSubfield>* fields);

void EncodeJamIndexRecord(const JamIndexRecord& r, ByteWriter* out);
[[nodiscard]] bool DecodeJamIndexRecord(ByteReader* in, JamIndexRecord* r);
void EncodeJamLastRead(const JamLastRead& r, ByteWriter* out);
[[nodiscard]] bool DecodeJamLastRead(ByteReader* in, JamLastRead* r);

// The JAM CRC-32 of `text` lower-cased (ASCII letters): the CRC-32 register
// without its final inversion, as the index and the MSGID/REPLY CRCs keep
// it.
uint32_t JamCrc(std::string_view text);

// Our attribute bits to JAM's and back (the bits both know).
uint32_t JamAttributeFromMsg(uint32_t attr);
uint32_t MsgAttributeFromJam(uint32_t attr);

// A DOS stamp (local time) as JAM's seconds since 1970 in local time, and
// back; no time zone is applied either way. An invalid stamp gives 0.
uint32_t JamTimeFromDos(const DosStamp& stamp);
DosStamp DosFromJamTime(uint32_t t);

}  // namespace zam

#endif  // ZAM_MSGAPI_JAM_FORMAT_H_
