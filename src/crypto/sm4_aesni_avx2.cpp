// The AES-NI paths for CPUs with AVX2 (kAesniAvx2Path, kAesniAvx2GfniPath, sm4_internal.h): eight blocks to a
// 256-bit vector. AVX2 has no 256-bit AESENCLAST (that is VAES), so each vector's two halves
// go through it apart. Compiled with -maes -mavx2 (src/crypto/CMakeLists.txt); run only
// where the CPU and the OS offer both (sm4_paths.cpp). The code is sm4_aesni_impl.h's; the
// key schedule and CBC encryption, one word at a time, are the same as the SSSE3 path's,
// here in VEX encoding; where the CPU has GFNI too, CBC encryption is sm4_gfni.cpp's.
#include "crypto/sm4_aesni_impl.h"

namespace vemo::sm4 {
namespace {

struct Avx2 {
  using V = __m256i;
  static constexpr size_t kBlocks = 8;
  static V table(const uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static V bytes(int b) { return _mm256_set1_epi8(static_cast<char>(b)); }
  static V words(uint32_t w) { return _mm256_set1_epi32(static_cast<int>(w)); }
  static V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
  static V and_(V a, V b) { return _mm256_and_si256(a, b); }
  static V shiftRight4(V a) { return _mm256_srli_epi16(a, 4); }
  // PSHUFB works within each 128-bit half, which is what the tables (in both halves) need.
  static V shuffle(V table, V index) { return _mm256_shuffle_epi8(table, index); }
  static V rotateLeft2(V a) { return _mm256_or_si256(_mm256_slli_epi32(a, 2), _mm256_srli_epi32(a, 30)); }
  static V subBytes(V a) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_aesenclast_si128(_mm256_castsi256_si128(a), zero);
    const __m128i high = _mm_aesenclast_si128(_mm256_extracti128_si256(a, 1), zero);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  }
  static V unpackLow32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
  static V unpackHigh32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
  static V unpackLow64(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
  static V unpackHigh64(V a, V b) { return _mm256_unpackhi_epi64(a, b); }
  // Row k of set s (row 4s + k): block 8s + k in the low half, block 8s + k + 4 in the high
  // one, so that the transposes (which work within halves) give each half four whole blocks.
  static V loadBlocks(const unsigned char* p, int row) {
    const unsigned char* low = p + kBlockSize * static_cast<size_t>(row / 4 * 8 + row % 4);
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(low + 4 * kBlockSize),
                               reinterpret_cast<const __m128i*>(low));
  }
  static void storeBlocks(unsigned char* p, int row, V v) {
    unsigned char* low = p + kBlockSize * static_cast<size_t>(row / 4 * 8 + row % 4);
    _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(low + 4 * kBlockSize), reinterpret_cast<__m128i*>(low), v);
  }
};

}  // namespace

const Path kAesniAvx2Path = {"aesni-avx2", true, kAes | kSsse3 | kAvx2, expandKey, cryptBlocksWith<Avx2>,
                             encryptCbc, decryptCbcWith<Avx2>};
const Path kAesniAvx2GfniPath = {"aesni-avx2-gfni", true, kAes | kSsse3 | kAvx2 | kGfni, expandKey,
                                 cryptBlocksWith<Avx2>, encryptCbcGfni, decryptCbcWith<Avx2>};

}  // namespace vemo::sm4
