// CBC encryption through GFNI (encryptCbcGfni, sm4_internal.h), the encryptCbc of the
// aesni-gfni, gfni-avx2 and gfni-avx512 paths. Compiled with -mgfni -mssse3, so the instructions
// keep their SSE encoding and run on GFNI CPUs without AVX too (Intel's Tremont cores, in
// low-cost Chromebooks); run only where CPUID reports GFNI (sm4_paths.cpp).
//
// Why CBC encryption has code of its own: each block waits for the one before, and each of
// its 32 rounds for the round before, so its speed is the length of one round's chain of
// dependent instructions; how many blocks a vector could hold does not matter. On the
// AES-NI paths that chain is AESENCLAST, then eight nibble lookups (PSHUFB) for the output
// map, linear transform and next input map, then the byte rotations and XORs.
// GF2P8AFFINEINVQB inverts every byte in AES's field and applies any 8x8 matrix over GF(2)
// to the result in one instruction, so here a round is four of them side by side, one per
// byte rotation of the linear transform (sm4_aes_maps.h), then three byte rotations and
// XORs: about half the chain. The block loop is sm4_x86_chain.h's.
//
// Constant-time: the round keys and words stay in registers, and GF2P8AFFINE(INV)QB, PSHUFB
// and PXOR take no address from the key or the data.
#include <immintrin.h>

#include <cstdint>

#include "crypto/sm4_aes_maps.h"
#include "crypto/sm4_internal.h"
#include "crypto/sm4_x86_chain.h"

namespace vemo::sm4 {
namespace {

inline __m128i matrix(uint64_t m) { return _mm_set1_epi64x(static_cast<long long>(m)); }

// The Chain of sm4_x86_chain.h. A round's output p is, byte j, the XOR over k of
// kGfniRound[k] times the inverse of byte j - k of its input: four GF2P8AFFINEINVQBs side
// by side, three of them rotated. The unrotated one is ready first and takes `early` while
// the others are rotated; those then join two at a time, so a round waits for one
// GF2P8AFFINEINVQB, one PSHUFB and two PXORs.
struct GfniChain {
  static constexpr bool kWordsAsStored = false;
  __m128i round[4], rotate8, rotate16, rotate24, into, undo;
  GfniChain()
      : rotate8(laneRotation(1)),
        rotate16(laneRotation(2)),
        rotate24(laneRotation(3)),
        into(matrix(aes_maps::kGfniIn)),
        undo(matrix(aes_maps::kGfniUndoIn)) {
    for (int k = 0; k < 4; ++k) round[k] = matrix(aes_maps::kGfniRound[k]);
  }
  __m128i toY(__m128i words) const { return _mm_gf2p8affine_epi64_epi8(words, into, 0); }
  __m128i fromY(__m128i y) const { return _mm_gf2p8affine_epi64_epi8(y, undo, 0); }
  __m128i roundKey(uint32_t rk) const {
    return _mm_gf2p8affine_epi64_epi8(_mm_set1_epi32(static_cast<int>(rk)), into, aes_maps::kGfniInConstant);
  }
  __attribute__((always_inline)) __m128i next(__m128i in, __m128i early) const {
    // The rotated terms first: a core starts two of these at a time, and the unrotated
    // one can wait a cycle. (GCC keeps this order.)
    const __m128i g1 = _mm_shuffle_epi8(_mm_gf2p8affineinv_epi64_epi8(in, round[1], 0), rotate8);
    const __m128i g2 = _mm_shuffle_epi8(_mm_gf2p8affineinv_epi64_epi8(in, round[2], 0), rotate16);
    const __m128i g3 = _mm_shuffle_epi8(_mm_gf2p8affineinv_epi64_epi8(in, round[3], 0), rotate24);
    const __m128i g0 = _mm_gf2p8affineinv_epi64_epi8(in, round[0], aes_maps::kGfniRoundConstant);
    const __m128i first = grouped(_mm_xor_si128(grouped(_mm_xor_si128(g0, early)), g3));
    return _mm_xor_si128(first, grouped(_mm_xor_si128(g1, g2)));
  }
};

}  // namespace

void encryptCbcGfni(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                    unsigned char* out, size_t count) {
  encryptCbcWith(GfniChain(), round_keys, iv, in, out, count);
}

}  // namespace vemo::sm4
