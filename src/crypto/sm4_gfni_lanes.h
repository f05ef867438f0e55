// ECB and CBC decryption through GFNI, for the gfni-avx2 and gfni-avx512 paths
// (sm4_gfni_avx2.cpp, sm4_gfni_avx512.cpp): sm4_x86_lanes.h's kernel with a Policy whose
// S-box is two GFNI instructions. GF2P8AFFINEQB applies the input map (sm4_aes_maps.h),
// GF2P8AFFINEINVQB inverts each byte in AES's field and applies the output map to the
// result, so the S-box reads no table; the linear transform is rotations and XORs.
//
// The GFNI instructions come from the Isa (gfAffine, gfAffineInv), so the same Policy and
// forms also run over a model of the instructions (tests/native/sm4_gfni_model.h), which
// checks everything around them byte for byte on CPUs without GFNI.
//
// Constant-time: GF2P8AFFINE(INV)QB, PSHUFB, the rotations and XORs take no address from
// the key or the data, whose words stay in registers.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "crypto/sm4_aes_maps.h"
#include "crypto/sm4_internal.h"
#include "crypto/sm4_x86_lanes.h"

namespace vemo::sm4 {
namespace {

template <class Isa>
struct GfniWords {
  using V = typename Isa::V;
  V in = Isa::matrix(aes_maps::kGfniIn), out = Isa::matrix(aes_maps::kGfniSboxOut);

  using Keys = ContextKeys<Isa>;
  V enter(V words) const { return words; }
  V leave(V words) const { return words; }
  // early ^ L(B), B = S(in) byte by byte, L(B) = B ^ (B <<< 24) ^ ((B ^ (B <<< 8) ^ (B <<< 16)) <<< 2).
  VEMO_SM4_INLINE V next(V input, V early) const {
    const V b = Isa::template gfAffineInv<aes_maps::kGfniSboxOutConstant>(
        Isa::template gfAffine<aes_maps::kGfniInConstant>(input, in), out);
    const V spread = Isa::xor3(b, Isa::template rotl<8>(b), Isa::template rotl<16>(b));
    return Isa::xor_(Isa::xor3(early, b, Isa::template rotl<24>(b)), Isa::template rotl<2>(spread));
  }
};

// The words kept as Y = in(X) ^ in(0) (sm4_x86_chain.h, sm4_aes_maps.h): a round is three
// GF2P8AFFINEINVQBs side by side (G_1 and G_2 are the same map, rotated apart), rotations
// and XORs, so that a round waits for one of them, one rotation and two XORs: for short
// messages, where that wait decides. The round keys are mapped as each round needs them,
// off the chain.
template <class Isa>
struct GfniMapped {
  using V = typename Isa::V;
  V into = Isa::matrix(aes_maps::kGfniIn), undo = Isa::matrix(aes_maps::kGfniUndoIn);
  V g0 = Isa::matrix(aes_maps::kGfniRound[0]), g1 = Isa::matrix(aes_maps::kGfniRound[1]);
  V g3 = Isa::matrix(aes_maps::kGfniRound[3]);

  struct Keys {
    const GfniMapped& policy;
    const unsigned long* rk;
    Keys(const GfniMapped& p, const unsigned long* roundKeys) : policy(p), rk(roundKeys) {}
    V operator()(int i) const {
      return Isa::template gfAffine<aes_maps::kGfniInConstant>(Isa::word(rk + i), policy.into);
    }
  };
  V enter(V words) const { return Isa::template gfAffine<0>(words, into); }
  V leave(V y) const { return Isa::template gfAffine<0>(y, undo); }
  VEMO_SM4_INLINE V next(V in, V early) const {
    const V a0 = Isa::template gfAffineInv<aes_maps::kGfniRoundConstant>(in, g0);
    const V a1 = Isa::template gfAffineInv<0>(in, g1);
    const V a3 = Isa::template gfAffineInv<0>(in, g3);
    const V first = Isa::group(Isa::xor_(Isa::group(Isa::xor_(a0, early)), Isa::template rotl<24>(a3)));
    return Isa::xor_(first, Isa::group(Isa::xor_(Isa::template rotl<8>(a1), Isa::template rotl<16>(a1))));
  }
};

// The forms of each path, largest first, over the Isas that give each width (the real
// instructions, or the model). Up to eight blocks the rounds' chain decides: 128-bit
// vectors and GfniMapped's shorter round, chained; beyond, the widest vectors and
// GfniWords' fewer instructions.
template <class Wide, class Narrow>
struct GfniAvx2Forms {
  using Bulk = Lanes<Wide, GfniWords, 2>;
  using Eight = Lanes<Narrow, GfniMapped, 2, true>;
  using Four = Lanes<Narrow, GfniMapped, 1, true>;
  static void cryptBlocks(const unsigned long round_keys[kRounds], const unsigned char* in, unsigned char* out,
                          size_t count) {
    cryptBlocksWith<Bulk, Eight, Four>(round_keys, in, out, count);
  }
  static void decryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                         unsigned char* out, size_t count) {
    decryptCbcWith<Bulk, Eight, Four>(round_keys, iv, in, out, count);
  }
};

template <class Wide, class Half, class Narrow>
struct GfniAvx512Forms {
  using Bulk = Lanes<Wide, GfniWords, 2>;
  using Sixteen = Lanes<Half, GfniWords, 2>;
  using Eight = Lanes<Narrow, GfniMapped, 2, true>;
  using Four = Lanes<Narrow, GfniMapped, 1, true>;
  static void cryptBlocks(const unsigned long round_keys[kRounds], const unsigned char* in, unsigned char* out,
                          size_t count) {
    cryptBlocksWith<Bulk, Sixteen, Eight, Four>(round_keys, in, out, count);
  }
  static void decryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                         unsigned char* out, size_t count) {
    decryptCbcWith<Bulk, Sixteen, Eight, Four>(round_keys, iv, in, out, count);
  }
};

// The instructions themselves, for the widths the file is built for, added to an Isa of
// that width (VEX- or EVEX-encoded alike).
#if defined(__GFNI__)
template <class Base>
struct Gfni128 : Base {
  using V = typename Base::V;
  template <int kConstant>
  static V gfAffine(V x, V matrix) {
    return _mm_gf2p8affine_epi64_epi8(x, matrix, kConstant);
  }
  template <int kConstant>
  static V gfAffineInv(V x, V matrix) {
    return _mm_gf2p8affineinv_epi64_epi8(x, matrix, kConstant);
  }
};
using XmmGfni = Gfni128<Xmm>;
#if defined(__AVX2__)
template <class Base>
struct Gfni256 : Base {
  using V = typename Base::V;
  template <int kConstant>
  static V gfAffine(V x, V matrix) {
    return _mm256_gf2p8affine_epi64_epi8(x, matrix, kConstant);
  }
  template <int kConstant>
  static V gfAffineInv(V x, V matrix) {
    return _mm256_gf2p8affineinv_epi64_epi8(x, matrix, kConstant);
  }
};
using YmmGfni = Gfni256<Ymm>;
#endif
#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__)
using Xmm512Gfni = Gfni128<Xmm512>;
using Ymm512Gfni = Gfni256<Ymm512>;
struct ZmmGfni : Zmm {
  template <int kConstant>
  static V gfAffine(V x, V matrix) {
    return _mm512_gf2p8affine_epi64_epi8(x, matrix, kConstant);
  }
  template <int kConstant>
  static V gfAffineInv(V x, V matrix) {
    return _mm512_gf2p8affineinv_epi64_epi8(x, matrix, kConstant);
  }
};
#endif
#endif

}  // namespace
}  // namespace vemo::sm4
