// Little-endian readers and writers over byte buffers. Every binary record
// the program keeps on disk (message-base headers and indexes, the
// pending-attach file) is packed and little-endian, so the codecs go field
// by field through these instead of copying structs.
#ifndef ZAM_CORE_BYTE_BUFFER_H_
#define ZAM_CORE_BYTE_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zam {

// Reads fields from a buffer it does not own. A read past the end fails,
// yields zeros, and makes every later read fail too (ok() turns false), so a
// decoder can read a whole record and check ok() once at the end.
class ByteReader {
 public:
  explicit ByteReader(std::string_view data) : data_(data) {}

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int16_t S16() { return static_cast<int16_t>(U16()); }
  // Copies `n` bytes to `out` (zeros on failure).
  void Bytes(void* out, size_t n);
  void Skip(size_t n);

  bool ok() const { return ok_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }

 private:
  // True when `n` more bytes are there; marks the reader failed otherwise.
  bool Take(size_t n);

  std::string_view data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Appends fields to a byte string it owns.
class ByteWriter {
 public:
  ByteWriter() = default;

  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void S16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void Bytes(const void* data, size_t n);
  void Zeros(size_t n) { out_.append(n, '\0'); }

  size_t size() const { return out_.size(); }
  const std::string& data() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Single little-endian values at a byte position of a buffer the caller has
// checked to be long enough.
uint32_t LoadU32(const char* p);
void StoreU32(char* p, uint32_t v);

}  // namespace zam

#endif  // ZAM_CORE_BYTE_BUFFER_H_
