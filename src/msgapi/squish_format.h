// The records of a Squish base: the 256-byte header at the start of the
// .sqd file, the 28-byte header of every frame, and the 12-byte records of
// the .sqi index.
#ifndef ZAM_MSGAPI_SQUISH_FORMAT_H_
#define ZAM_MSGAPI_SQUISH_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/byte_buffer.h"

namespace zam {

inline constexpr size_t kSquishHeaderSize = 256;
inline constexpr size_t kSquishFrameHeaderSize = 28;
inline constexpr size_t kSquishIndexRecordSize = 12;
inline constexpr uint32_t kSquishFrameId = 0xAFAE4453;

enum class SquishFrameType : uint16_t {
  kNormal = 0,  // holds a message
  kFree = 1,    // on the free chain
  kLzss = 2,    // never written
  kUpdate = 3,  // a message being rewritten; read as a message
};

struct SquishBaseHeader {
  uint16_t len = kSquishHeaderSize;
  uint16_t reserved1 = 0;
  uint32_t num_msg = 0;
  uint32_t high_msg = 0;  // equals num_msg
  uint32_t skip_msg = 0;  // purging to max_msg leaves these first ones
  uint32_t high_water = 0;
  uint32_t uid = 1;  // unique id of the next message written
  std::array<char, 80> base{};
  uint32_t begin_frame = 0;  // first frame of the message chain, 0 = none
  uint32_t last_frame = 0;
  uint32_t free_frame = 0;  // first frame of the free chain, 0 = none
  uint32_t last_free_frame = 0;
  uint32_t end_frame = kSquishHeaderSize;  // where the next new frame goes
  uint32_t max_msg = 0;                    // 0 = keep all
  uint16_t keep_days = 0;
  uint16_t frame_header_size = kSquishFrameHeaderSize;
  std::array<char, 124> reserved{};  // kept as found

  friend bool operator==(const SquishBaseHeader&,
                         const SquishBaseHeader&) = default;
};

struct SquishFrameHeader {
  uint32_t id = kSquishFrameId;
  uint32_t next_frame = 0;
  uint32_t prev_frame = 0;
  uint32_t frame_length = 0;  // bytes allocated after this header
  uint32_t msg_length = 0;    // bytes used: 238 + clen + text length
  uint32_t clen = 0;          // control information length
  uint16_t frame_type = 0;    // SquishFrameType
  uint16_t reserved = 0;
};

struct SquishIndexRecord {
  uint32_t offset = 0;  // frame offset in the .sqd; 0 = invalid record
  uint32_t umsgid = 0;
  uint32_t hash = 0;  // SquishHash of the to-name, bit 31 = received

  friend bool operator==(const SquishIndexRecord&,
                         const SquishIndexRecord&) = default;
};

// The id of an index record that names no message.
inline constexpr uint32_t kSquishInvalidUid = 0xFFFFFFFFu;

// A frame that holds a message: normal, or marked as being changed.
inline bool IsMessageFrame(const SquishFrameHeader& f) {
  return f.frame_type == static_cast<uint16_t>(SquishFrameType::kNormal) ||
         f.frame_type == static_cast<uint16_t>(SquishFrameType::kUpdate);
}
// An index record that names a message (readers pass over the others).
inline bool IsValidRecord(const SquishIndexRecord& r) {
  return r.offset != 0 && r.umsgid != kSquishInvalidUid;
}

void EncodeSquishHeader(const SquishBaseHeader& h, ByteWriter* out);
// False when fewer than 256 bytes remain. The values are not checked.
[[nodiscard]] bool DecodeSquishHeader(ByteReader* in, SquishBaseHeader* h);

void EncodeFrameHeader(const SquishFrameHeader& f, ByteWriter* out);
[[nodiscard]] bool DecodeFrameHeader(ByteReader* in, SquishFrameHeader* f);

void EncodeIndexRecord(const SquishIndexRecord& r, ByteWriter* out);
[[nodiscard]] bool DecodeIndexRecord(ByteReader* in, SquishIndexRecord* r);

// The index hash of a to-name: bytes up to the first NUL, A-Z lower-cased,
// unsigned, Weinberger-style with OR folding; bit 31 clear.
uint32_t SquishHash(std::string_view to);
// The stored index value for a message: the hash, bit 31 set when `attr`
// has the received bit.
uint32_t SquishIndexHash(std::string_view to, uint32_t attr);

}  // namespace zam

#endif  // ZAM_MSGAPI_SQUISH_FORMAT_H_
