// CRC-32 of ISO 3309 / IEEE 802.3 (zlib's crc32: reflected 0xEDB88320,
// initial all ones, final complement).
#ifndef ZAM_CORE_CRC32_H_
#define ZAM_CORE_CRC32_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zam {

// Continues `crc` (0 to start) over `n` bytes; like zlib's crc32().
uint32_t Crc32Update(uint32_t crc, const void* data, size_t n);
// The byte-wise 256-entry table loop; the reference the fast one is
// checked against.
uint32_t Crc32Bytewise(uint32_t crc, const void* data, size_t n);

// The CRC-32 of the whole file at `path`. False when it cannot be opened
// or read.
[[nodiscard]] bool FileCrc32(std::string_view path, uint32_t* crc);

}  // namespace zam

#endif  // ZAM_CORE_CRC32_H_
