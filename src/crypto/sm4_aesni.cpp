// The AES-NI paths for CPUs without AVX2 (kAesniPath, kAesniGfniPath, sm4_internal.h):
// AES-NI and SSSE3, four blocks to a 128-bit vector. Compiled with -maes -mssse3
// (src/crypto/CMakeLists.txt); run only where the CPU has both (sm4_paths.cpp). The code is
// sm4_aesni_impl.h's; where the CPU has GFNI too, CBC encryption is sm4_gfni.cpp's.
#include "crypto/sm4_aesni_impl.h"

namespace vemo::sm4 {
namespace {

struct Ssse3 {
  using V = __m128i;
  static constexpr size_t kBlocks = 4;
  static V table(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static V bytes(int b) { return _mm_set1_epi8(static_cast<char>(b)); }
  static V words(uint32_t w) { return _mm_set1_epi32(static_cast<int>(w)); }
  static V xor_(V a, V b) { return _mm_xor_si128(a, b); }
  static V and_(V a, V b) { return _mm_and_si128(a, b); }
  static V shiftRight4(V a) { return _mm_srli_epi16(a, 4); }
  static V shuffle(V table, V index) { return _mm_shuffle_epi8(table, index); }
  static V rotateLeft2(V a) { return _mm_or_si128(_mm_slli_epi32(a, 2), _mm_srli_epi32(a, 30)); }
  static V subBytes(V a) { return _mm_aesenclast_si128(a, _mm_setzero_si128()); }
  static V unpackLow32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
  static V unpackHigh32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
  static V unpackLow64(V a, V b) { return _mm_unpacklo_epi64(a, b); }
  static V unpackHigh64(V a, V b) { return _mm_unpackhi_epi64(a, b); }
  // Row k of set s (row 4s + k): block 4s + k.
  static V loadBlocks(const unsigned char* p, int row) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kBlockSize * static_cast<size_t>(row)));
  }
  static void storeBlocks(unsigned char* p, int row, V v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + kBlockSize * static_cast<size_t>(row)), v);
  }
};

}  // namespace

const Path kAesniPath = {"aesni", true, kAes | kSsse3, expandKey, cryptBlocksWith<Ssse3>, encryptCbc,
                         decryptCbcWith<Ssse3>};
const Path kAesniGfniPath = {"aesni-gfni", true, kAes | kSsse3 | kGfni, expandKey, cryptBlocksWith<Ssse3>,
                             encryptCbcGfni, decryptCbcWith<Ssse3>};

}  // namespace vemo::sm4
