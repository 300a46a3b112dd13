// CRC-32 of ISO 3309 / IEEE 802.3, the one zlib's crc32() computes:
// reflected polynomial 0xEDB88320, initial value all ones, final value
// complemented. Files announce it in the "Crc" line of their TIC.
#ifndef ZAM_CORE_CRC32_H_
#define ZAM_CORE_CRC32_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zam {

// Continues `crc` (0 to start) over the `n` bytes at `data` and returns the
// CRC of everything so far; like zlib's crc32(), so
// Crc32Update(Crc32Update(0, a, n), b, m) is the CRC of a followed by b.
// Uses Crc32BestMethod().
uint32_t Crc32Update(uint32_t crc, const void* data, size_t n);

// The ways of computing the CRC, slowest first. The folding methods use
// the CPU's carry-less multiplication on 128-bit lanes, two or four of
// them to an instruction in the wider ones; short inputs and tails go to
// the narrower methods.
enum class Crc32Method { kSlicing, kClmul128, kClmul256, kClmul512 };

// True when this build and this CPU can run `method`. kSlicing always can.
[[nodiscard]] bool Crc32MethodAvailable(Crc32Method method);

// The fastest available method: the one Crc32Update uses.
[[nodiscard]] Crc32Method Crc32BestMethod();

// A short name of `method` for figures and test messages.
const char* Crc32MethodName(Crc32Method method);

// Crc32Update computed with `method`, which must be available.
uint32_t Crc32UpdateWith(Crc32Method method, uint32_t crc, const void* data,
                         size_t n);

// The same result from the slicing-by-16 table loop alone, whatever the CPU
// offers; what Crc32Update falls back to.
uint32_t Crc32Slicing(uint32_t crc, const void* data, size_t n);

// The same result from the classic byte-at-a-time 256-entry table loop; the
// reference the fast paths are checked against.
uint32_t Crc32Bytewise(uint32_t crc, const void* data, size_t n);

// The block size FileCrc32 reads with.
inline constexpr size_t kFileCrc32BlockSize = 128 * 1024;

// Sets *crc to the CRC-32 of the whole file at `path` (a program path,
// opened read-only through CurrentHost(), denying writers while it is read)
// and returns true. Returns false, leaving *crc alone, when the file cannot
// be opened or a read fails.
[[nodiscard]] bool FileCrc32(std::string_view path, uint32_t* crc);

}  // namespace zam

#endif  // ZAM_CORE_CRC32_H_
