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

  V enter(V words) const { return words; }
  V leave(V words) const { return words; }
  V key(const unsigned long* rk) const { return Isa::word(rk); }
  // x0 ^ L(B), B = S(in) byte by byte, L(B) = B ^ (B <<< 24) ^ ((B ^ (B <<< 8) ^ (B <<< 16)) <<< 2).
  VEMO_SM4_INLINE V round(V x0, V input) const {
    const V b = Isa::template gfAffineInv<aes_maps::kGfniSboxOutConstant>(
        Isa::template gfAffine<aes_maps::kGfniInConstant>(input, in), out);
    const V spread = Isa::xor3(b, Isa::template rotl<8>(b), Isa::template rotl<16>(b));
    return Isa::xor_(Isa::xor3(x0, b, Isa::template rotl<24>(b)), Isa::template rotl<2>(spread));
  }
};

// The forms of each path, largest first, over the Isas that give each width (the real
// instructions, or the model). Up to eight blocks the rounds' chain decides and 128-bit
// vectors are quickest; beyond, the widest.
template <class Wide, class Narrow>
struct GfniAvx2Forms {
  using Bulk = Lanes<Wide, GfniWords, 2>;
  using Eight = Lanes<Narrow, GfniWords, 2>;
  using Four = Lanes<Narrow, GfniWords, 1>;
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
  using Eight = Lanes<Narrow, GfniWords, 2>;
  using Four = Lanes<Narrow, GfniWords, 1>;
  static void cryptBlocks(const unsigned long round_keys[kRounds], const unsigned char* in, unsigned char* out,
                          size_t count) {
    cryptBlocksWith<Bulk, Sixteen, Eight, Four>(round_keys, in, out, count);
  }
  static void decryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                         unsigned char* out, size_t count) {
    decryptCbcWith<Bulk, Sixteen, Eight, Four>(round_keys, iv, in, out, count);
  }
};

// The instructions themselves, for the widths the file is built for.
#if defined(__GFNI__)
struct XmmGfni : Xmm {
  template <int kConstant>
  static V gfAffine(V x, V matrix) {
    return _mm_gf2p8affine_epi64_epi8(x, matrix, kConstant);
  }
  template <int kConstant>
  static V gfAffineInv(V x, V matrix) {
    return _mm_gf2p8affineinv_epi64_epi8(x, matrix, kConstant);
  }
};
#if defined(__AVX2__)
struct YmmGfni : Ymm {
  template <int kConstant>
  static V gfAffine(V x, V matrix) {
    return _mm256_gf2p8affine_epi64_epi8(x, matrix, kConstant);
  }
  template <int kConstant>
  static V gfAffineInv(V x, V matrix) {
    return _mm256_gf2p8affineinv_epi64_epi8(x, matrix, kConstant);
  }
};
#endif
#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__)
struct Xmm512Gfni : Xmm512 {
  template <int kConstant>
  static V gfAffine(V x, V matrix) {
    return _mm_gf2p8affine_epi64_epi8(x, matrix, kConstant);
  }
  template <int kConstant>
  static V gfAffineInv(V x, V matrix) {
    return _mm_gf2p8affineinv_epi64_epi8(x, matrix, kConstant);
  }
};
struct Ymm512Gfni : Ymm512 {
  template <int kConstant>
  static V gfAffine(V x, V matrix) {
    return _mm256_gf2p8affine_epi64_epi8(x, matrix, kConstant);
  }
  template <int kConstant>
  static V gfAffineInv(V x, V matrix) {
    return _mm256_gf2p8affineinv_epi64_epi8(x, matrix, kConstant);
  }
};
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
