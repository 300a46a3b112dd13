#include "core/crc32.h"

#include <array>
#include <initializer_list>
#include <memory>

#include "platform/host.h"

#if (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#define ZAM_CRC32_CLMUL 1
#include <immintrin.h>
#endif

namespace zam {
namespace {

// All routines below work on the raw register (the complemented form);
// the public functions complement on the way in and out, as zlib does.
constexpr uint32_t kPolynomial = 0xEDB88320u;  // reflected 0x04C11DB7

// kTables[0] is the classic byte table. kTables[k][b] is the register after
// byte b followed by k zero bytes, so sixteen input bytes can be folded in
// with sixteen independent lookups.
constexpr int kSlices = 16;
using CrcTables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr CrcTables MakeTables() {
  CrcTables t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t c = b;
    for (int bit = 0; bit < 8; ++bit)
      c = (c >> 1) ^ ((c & 1u) ? kPolynomial : 0u);
    t[0][b] = c;
  }
  for (int k = 1; k < kSlices; ++k) {
    for (uint32_t b = 0; b < 256; ++b) {
      const uint32_t prev = t[k - 1][b];
      t[k][b] = (prev >> 8) ^ t[0][prev & 0xFFu];
    }
  }
  return t;
}

constexpr CrcTables kTables = MakeTables();

// Assembled byte by byte so the result does not depend on the host's byte
// order; compilers turn this into one load where that is possible.
inline uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t RawBytewise(uint32_t c, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) c = (c >> 8) ^ kTables[0][(c ^ p[i]) & 0xFFu];
  return c;
}

uint32_t RawSlicing(uint32_t c, const uint8_t* p, size_t n) {
  const auto& t = kTables;
  while (n >= 16) {
    const uint32_t a = Load32(p) ^ c;
    const uint32_t b = Load32(p + 4);
    const uint32_t d = Load32(p + 8);
    const uint32_t e = Load32(p + 12);
    c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^
        t[12][a >> 24] ^ t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^
        t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^ t[7][d & 0xFF] ^
        t[6][(d >> 8) & 0xFF] ^ t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24] ^
        t[3][e & 0xFF] ^ t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF] ^
        t[0][e >> 24];
    p += 16;
    n -= 16;
  }
  return RawBytewise(c, p, n);
}

#ifdef ZAM_CRC32_CLMUL

// Folding with carry-less multiplication. The message is kept in 128-bit
// lanes; multiplying a lane by x^(d+32) mod P and x^(d-32) mod P (one for
// each 64-bit half) moves it d bits further along the message without
// changing the CRC, so a lane can be added onto the data d bits ahead. The
// lanes are folded into one, that one is cut to 64 bits and reduced to 32
// by Barrett reduction.

// x^n mod P in the reflected form the lanes use, shifted left by one
// because a carry-less product of reflected operands comes out one bit low.
constexpr int64_t XPowModP(int n) {
  uint32_t r = 0x80000000u;  // x^0 in reflected order
  for (int i = 0; i < n; ++i) r = (r >> 1) ^ ((r & 1u) ? kPolynomial : 0u);
  return static_cast<int64_t>(uint64_t{r} << 1);
}

constexpr int64_t kPolyReflected = 0x1DB710641;  // P, reflected, 33 bits
constexpr int64_t kBarrettMu = 0x1F7011641;      // x^64 / P, reflected

// The smallest lengths worth each path's set-up and final reduction.
constexpr size_t kClmulMinLength = 64;
constexpr size_t kVclmulMinLength = 256;

#define ZAM_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))
#define ZAM_VCLMUL_TARGET \
  __attribute__((target("vpclmulqdq,avx512f,pclmul,sse4.1")))
#define ZAM_VCLMUL256_TARGET \
  __attribute__((target("vpclmulqdq,avx2,pclmul,sse4.1")))

// The pair of multipliers that moves a lane `bits` further along.
template <int kBits>
ZAM_CLMUL_TARGET inline __m128i FoldBy() {
  constexpr int64_t kLo = XPowModP(kBits + 32);
  constexpr int64_t kHi = XPowModP(kBits - 32);
  return _mm_set_epi64x(kHi, kLo);
}

ZAM_CLMUL_TARGET inline __m128i Fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00),
                       _mm_clmulepi64_si128(x, k, 0x11));
}

ZAM_CLMUL_TARGET inline __m128i LoadBlock(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Folds the remaining whole 16-byte blocks of `n` into `x` and reduces it
// to the 32-bit register. Always inlined, so that inside the 512-bit path
// it is encoded in that path's instruction set: calling legacy-encoded SSE
// code with the wide registers in use costs a state transition each time.
ZAM_CLMUL_TARGET inline __attribute__((always_inline)) uint32_t FinishClmul(
    __m128i x, const uint8_t* p, size_t n) {
  const __m128i k128 = FoldBy<128>();
  while (n >= 16) {
    x = _mm_xor_si128(Fold(x, k128), LoadBlock(p));
    p += 16;
    n -= 16;
  }
  // 128 -> 96 bits: the low half times x^96, added onto the high half.
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  x = _mm_xor_si128(_mm_clmulepi64_si128(x, k128, 0x10), _mm_srli_si128(x, 8));
  // 96 -> 64 bits: the low word times x^64.
  constexpr int64_t kX64 = XPowModP(64);
  const __m128i k64 = _mm_set_epi64x(0, kX64);
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), k64, 0x00),
                    _mm_srli_si128(x, 4));
  // Barrett reduction modulo P.
  const __m128i poly_mu = _mm_set_epi64x(kBarrettMu, kPolyReflected);
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), poly_mu, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly_mu, 0x00);
  x = _mm_xor_si128(x, t);
  return static_cast<uint32_t>(_mm_extract_epi32(x, 1));
}

// Four 128-bit lanes. Needs n >= kClmulMinLength and a multiple of 16.
ZAM_CLMUL_TARGET uint32_t RawClmul(uint32_t c, const uint8_t* p, size_t n) {
  __m128i x0 =
      _mm_xor_si128(LoadBlock(p), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x1 = LoadBlock(p + 16);
  __m128i x2 = LoadBlock(p + 32);
  __m128i x3 = LoadBlock(p + 48);
  p += 64;
  n -= 64;

  const __m128i k512 = FoldBy<512>();
  while (n >= 64) {
    x0 = _mm_xor_si128(Fold(x0, k512), LoadBlock(p));
    x1 = _mm_xor_si128(Fold(x1, k512), LoadBlock(p + 16));
    x2 = _mm_xor_si128(Fold(x2, k512), LoadBlock(p + 32));
    x3 = _mm_xor_si128(Fold(x3, k512), LoadBlock(p + 48));
    p += 64;
    n -= 64;
  }

  const __m128i k128 = FoldBy<128>();
  x0 = _mm_xor_si128(Fold(x0, k128), x1);
  x0 = _mm_xor_si128(Fold(x0, k128), x2);
  x0 = _mm_xor_si128(Fold(x0, k128), x3);
  return FinishClmul(x0, p, n);
}

// FoldBy for all four lanes of a 512-bit register.
template <int kBits>
ZAM_VCLMUL_TARGET inline __m512i FoldBy4() {
  constexpr int64_t kLo = XPowModP(kBits + 32);
  constexpr int64_t kHi = XPowModP(kBits - 32);
  return _mm512_set_epi64(kHi, kLo, kHi, kLo, kHi, kLo, kHi, kLo);
}

// Lane `i` of `z`. (The masked form, because the plain one trips a false
// uninitialised-value warning in some compilers' headers.)
#define ZAM_LANE(z, i) _mm512_maskz_extracti32x4_epi32(0xF, (z), (i))

// x * k folded, plus `next`, over all four lanes of each register.
ZAM_VCLMUL_TARGET inline __m512i Fold4(__m512i x, __m512i k, __m512i next) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00),
                                   _mm512_clmulepi64_epi128(x, k, 0x11), next,
                                   0x96);  // a ^ b ^ c
}

ZAM_VCLMUL_TARGET inline __m512i Load4(const uint8_t* p) {
  return _mm512_loadu_si512(p);
}

// Sixteen 128-bit lanes in four 512-bit registers, 256 bytes a step.
// Needs n >= kVclmulMinLength and a multiple of 16.
ZAM_VCLMUL_TARGET uint32_t RawVclmul512(uint32_t c, const uint8_t* p,
                                        size_t n) {
  __m512i z0 = _mm512_xor_si512(
      Load4(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(c))));
  __m512i z1 = Load4(p + 64);
  __m512i z2 = Load4(p + 128);
  __m512i z3 = Load4(p + 192);
  p += 256;
  n -= 256;

  const __m512i k2048 = FoldBy4<2048>();
  while (n >= 256) {
    z0 = Fold4(z0, k2048, Load4(p));
    z1 = Fold4(z1, k2048, Load4(p + 64));
    z2 = Fold4(z2, k2048, Load4(p + 128));
    z3 = Fold4(z3, k2048, Load4(p + 192));
    p += 256;
    n -= 256;
  }

  const __m512i k512 = FoldBy4<512>();
  z0 = Fold4(z0, k512, z1);
  z0 = Fold4(z0, k512, z2);
  z0 = Fold4(z0, k512, z3);
  while (n >= 64) {
    z0 = Fold4(z0, k512, Load4(p));
    p += 64;
    n -= 64;
  }

  // The four lanes of z0 into one: each is moved up to the last.
  __m128i x = ZAM_LANE(z0, 3);
  x = _mm_xor_si128(x, Fold(ZAM_LANE(z0, 2), FoldBy<128>()));
  x = _mm_xor_si128(x, Fold(ZAM_LANE(z0, 1), FoldBy<256>()));
  x = _mm_xor_si128(x, Fold(ZAM_LANE(z0, 0), FoldBy<384>()));
  return FinishClmul(x, p, n);
}

// FoldBy for both lanes of a 256-bit register.
template <int kBits>
ZAM_VCLMUL256_TARGET inline __m256i FoldBy2() {
  constexpr int64_t kLo = XPowModP(kBits + 32);
  constexpr int64_t kHi = XPowModP(kBits - 32);
  return _mm256_set_epi64x(kHi, kLo, kHi, kLo);
}

// x * k folded, plus `next`, over both lanes of each register.
ZAM_VCLMUL256_TARGET inline __m256i Fold2(__m256i x, __m256i k, __m256i next) {
  return _mm256_xor_si256(
      _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00),
                       _mm256_clmulepi64_epi128(x, k, 0x11)),
      next);
}

ZAM_VCLMUL256_TARGET inline __m256i Load2(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Sixteen 128-bit lanes in eight 256-bit registers, 256 bytes a step, as
// many as the 512-bit path keeps in flight: fewer would do on CPUs whose
// multiplier is busy for every other cycle, not on those that start one
// product a cycle. Needs n >= kVclmulMinLength and a multiple of 16.
ZAM_VCLMUL256_TARGET uint32_t RawVclmul256(uint32_t c, const uint8_t* p,
                                           size_t n) {
  __m256i y[8];
  y[0] = _mm256_xor_si256(
      Load2(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(c))));
  for (int i = 1; i < 8; ++i) y[i] = Load2(p + 32 * i);
  p += 256;
  n -= 256;

  const __m256i k2048 = FoldBy2<2048>();
  while (n >= 256) {
    for (int i = 0; i < 8; ++i) y[i] = Fold2(y[i], k2048, Load2(p + 32 * i));
    p += 256;
    n -= 256;
  }

  const __m256i k256 = FoldBy2<256>();
  __m256i z = y[0];
  for (int i = 1; i < 8; ++i) z = Fold2(z, k256, y[i]);
  while (n >= 32) {
    z = Fold2(z, k256, Load2(p));
    p += 32;
    n -= 32;
  }

  // The two lanes of z into one: the first is moved up to the second.
  const __m128i x =
      _mm_xor_si128(_mm256_extracti128_si256(z, 1),
                    Fold(_mm256_castsi256_si128(z), FoldBy<128>()));
  return FinishClmul(x, p, n);
}

bool CpuHas(Crc32Method method) {
  __builtin_cpu_init();
  const bool clmul =
      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  const bool vclmul = clmul && __builtin_cpu_supports("vpclmulqdq");
  switch (method) {
    case Crc32Method::kSlicing:
      return true;
    case Crc32Method::kClmul128:
      return clmul;
    case Crc32Method::kClmul256:
      return vclmul && __builtin_cpu_supports("avx2");
    case Crc32Method::kClmul512:
      return vclmul && __builtin_cpu_supports("avx512f");
  }
  return false;
}

#endif  // ZAM_CRC32_CLMUL

Crc32Method DetectBest() {
  for (Crc32Method m : {Crc32Method::kClmul512, Crc32Method::kClmul256,
                        Crc32Method::kClmul128}) {
    if (Crc32MethodAvailable(m)) return m;
  }
  return Crc32Method::kSlicing;
}

}  // namespace

bool Crc32MethodAvailable(Crc32Method method) {
#ifdef ZAM_CRC32_CLMUL
  return CpuHas(method);
#else
  return method == Crc32Method::kSlicing;
#endif
}

Crc32Method Crc32BestMethod() {
  static const Crc32Method best = DetectBest();
  return best;
}

const char* Crc32MethodName(Crc32Method method) {
  switch (method) {
    case Crc32Method::kSlicing:
      return "slicing-by-16";
    case Crc32Method::kClmul128:
      return "PCLMULQDQ 4x128";
    case Crc32Method::kClmul256:
      return "VPCLMULQDQ AVX2 8x256";
    case Crc32Method::kClmul512:
      return "VPCLMULQDQ AVX-512 4x512";
  }
  return "?";
}

uint32_t Crc32UpdateWith(Crc32Method method, uint32_t crc, const void* data,
                         size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t c = ~crc;
#ifdef ZAM_CRC32_CLMUL
  if (method != Crc32Method::kSlicing && n >= kClmulMinLength) {
    const size_t whole = n & ~static_cast<size_t>(15);
    if (whole < kVclmulMinLength || method == Crc32Method::kClmul128) {
      c = RawClmul(c, p, whole);
    } else if (method == Crc32Method::kClmul256) {
      c = RawVclmul256(c, p, whole);
    } else {
      c = RawVclmul512(c, p, whole);
    }
    p += whole;
    n -= whole;
  }
#else
  (void)method;
#endif
  return ~RawSlicing(c, p, n);
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t n) {
  return Crc32UpdateWith(Crc32BestMethod(), crc, data, n);
}

uint32_t Crc32Slicing(uint32_t crc, const void* data, size_t n) {
  return ~RawSlicing(~crc, static_cast<const uint8_t*>(data), n);
}

uint32_t Crc32Bytewise(uint32_t crc, const void* data, size_t n) {
  return ~RawBytewise(~crc, static_cast<const uint8_t*>(data), n);
}

bool FileCrc32(std::string_view path, uint32_t* crc) {
  OpenOptions options;
  options.access = Access::kRead;
  options.disposition = Disposition::kOpenExisting;
  options.share = Share::kDenyWrite;
  IoError error = IoError::kOk;
  std::unique_ptr<File> file = CurrentHost().Open(path, options, &error);
  if (file == nullptr) return false;

  // Page-aligned: the kernel's copy into a buffer 8 or 16 bytes past a page
  // boundary runs at a third of the speed on some CPUs, and a block of this
  // size that malloc maps for itself (the first of a run) starts 16 bytes
  // in. (Aligned operator new would map and unmap its block on every call;
  // a plain one a page larger is kept in malloc's heap like the old one.)
  constexpr size_t kPage = 4096;
  const auto block =
      std::make_unique_for_overwrite<uint8_t[]>(kFileCrc32BlockSize + kPage);
  uint8_t* const buffer =
      block.get() + (-reinterpret_cast<uintptr_t>(block.get()) & (kPage - 1));
  uint32_t c = 0;
  for (;;) {
    size_t got = 0;
    if (file->Read(buffer, kFileCrc32BlockSize, &got) != IoError::kOk) {
      return false;
    }
    if (got == 0) break;
    c = Crc32Update(c, buffer, got);
  }
  *crc = c;
  return true;
}

}  // namespace zam
