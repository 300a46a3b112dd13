/*
 * Moves fixed-size fields in and out of byte strings. Each ByteReader call asks Take() for its
 * bytes before touching data_ or moving pos_, and ByteWriter appends to its string. Values are
 * built with shifts, so the host's byte order does not matter.
 */
#include "core/byte_buffer.h"

#include <cstring>

namespace zam {

bool ByteReader::Take(size_t n) {
  // Comparing with the bytes left, not pos_ + n with the size, keeps a huge n from overflowing;
  // pos_ never passes the size, so the subtraction cannot wrap.
  if (ok_ && n <= data_.size() - pos_) return true;
  ok_ = false;
  return false;
}

uint8_t ByteReader::U8() {
  if (!Take(1)) return 0;
  return static_cast<uint8_t>(data_[pos_++]);
}

uint16_t ByteReader::U16() {
  if (!Take(2)) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
  pos_ += 2;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ByteReader::U32() {
  if (!Take(4)) return 0;
  uint32_t v = LoadU32(data_.data() + pos_);
  pos_ += 4;
  return v;
}

void ByteReader::Bytes(void* out, size_t n) {
  if (!Take(n)) {
    std::memset(out, 0, n);
    return;
  }
  std::memcpy(out, data_.data() + pos_, n);
  pos_ += n;
}

void ByteReader::Skip(size_t n) {
  if (Take(n)) pos_ += n;
}

void ByteWriter::U16(uint16_t v) {
  out_.push_back(static_cast<char>(v & 0xFF));
  out_.push_back(static_cast<char>(v >> 8));
}

void ByteWriter::U32(uint32_t v) {
  char b[4];
  StoreU32(b, v);
  out_.append(b, 4);
}

void ByteWriter::Bytes(const void* data, size_t n) {
  out_.append(static_cast<const char*>(data), n);
}

uint32_t LoadU32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  // Widened before shifting: a byte of 0x80 or more, promoted to int and shifted by 24, would run
  // into the sign bit.
  return static_cast<uint32_t>(u[0]) | (static_cast<uint32_t>(u[1]) << 8) |
         (static_cast<uint32_t>(u[2]) << 16) |
         (static_cast<uint32_t>(u[3]) << 24);
}

void StoreU32(char* p, uint32_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
  p[2] = static_cast<char>((v >> 16) & 0xFF);
  p[3] = static_cast<char>((v >> 24) & 0xFF);
}

}  // namespace zam
