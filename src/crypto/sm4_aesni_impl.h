// The AES-NI paths' code, shared by sm4_aesni.cpp (SSSE3) and sm4_aesni_avx2.cpp (AVX2),
// each compiled for its instruction set, and their key schedule, which the GFNI paths use
// too. Everything here is in an anonymous namespace, so each including file has its own
// copy: a function shared between them would be compiled for one set and might run on a
// CPU without it.
//
// The S-box without a table in memory. SM4's S-box is an inversion in GF(2^8) between two
// affine maps, as is AES's; sm4_aes_maps.py derives the affine maps `in` and `out` with
// S(x) = out(SubBytes(in(x))) for every byte. AESENCLAST with a zero round key is
// SubBytes(ShiftRows(state)); each affine map is two 16-entry lookups by nibble, done by
// PSHUFB in registers. So no memory address depends on the key or the data: the key
// schedule, the rounds and the chaining all run in registers, and every path here is
// constant-time.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "crypto/sm4_aes_maps.h"
#include "crypto/sm4_internal.h"
#include "crypto/sm4_x86_chain.h"
#include "crypto/sm4_x86_lanes.h"

namespace vemo::sm4 {
namespace {

// ---- One word at a time (key schedule, CBC encryption) ----------------------------------
//
// A word broadcast to all four 32-bit lanes passes ShiftRows unchanged (every column is the
// same), so one word's S-box is lane 0 of AESENCLAST between the two maps.

// An affine map over GF(2) on every byte: low[x & 15] ^ high[x >> 4].
inline __m128i affine128(__m128i low, __m128i high, __m128i x) {
  const __m128i nibble = _mm_set1_epi8(0x0f);
  return _mm_xor_si128(_mm_shuffle_epi8(low, _mm_and_si128(x, nibble)),
                       _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(x, 4), nibble)));
}

inline uint32_t load32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}

// The key schedule: K(i+4) = K(i) ^ L'(tau(K(i+1) ^ K(i+2) ^ K(i+3) ^ CK(i))).
void expandKey(unsigned long round_keys[kRounds], const unsigned char key[16]) {
  const __m128i inLow = load128(aes_maps::kInLow), inHigh = load128(aes_maps::kInHigh);
  const __m128i outLow = load128(aes_maps::kOutLow), outHigh = load128(aes_maps::kOutHigh);
  uint32_t k0 = load32(key) ^ kFk[0], k1 = load32(key + 4) ^ kFk[1];
  uint32_t k2 = load32(key + 8) ^ kFk[2], k3 = load32(key + 12) ^ kFk[3];
  for (int i = 0; i < kRounds; ++i) {
    const __m128i t = _mm_set1_epi32(static_cast<int>(k1 ^ k2 ^ k3 ^ kCk[i]));
    const __m128i z = _mm_aesenclast_si128(affine128(inLow, inHigh, t), _mm_setzero_si128());
    const uint32_t b = static_cast<uint32_t>(_mm_cvtsi128_si32(affine128(outLow, outHigh, z)));
    const uint32_t next = k0 ^ b ^ (b << 13 | b >> 19) ^ (b << 23 | b >> 9);
    round_keys[i] = next;
    k0 = k1;
    k1 = k2;
    k2 = k3;
    k3 = next;
  }
}

// CBC encryption: sm4_x86_chain.h's block loop with this Chain. A round's output p is
// Phi(AESENCLAST(in)), where Phi, the output map, the linear transform and the input map of
// the next round in one, is, byte j, the XOR over k of G_k of byte j - k (sm4_aes_maps.h).
// Two of those maps give the other two: G_2 is G_1, and G_3 is G_0 ^ G_1 but for a
// constant (L's terms of the byte at distance 0 are x ^ x << 2, at 1 and 2 x << 2 ^ x >> 6,
// at 3 x ^ x >> 6). So
//     p = A ^ (A ^ B)<<<24 ^ (B ^ B<<<8)<<<8,  A = G_0(z), B = G_1(z)
// (each lane rotated by whole bytes; phiMapsRelated checks the two identities): four
// nibble lookups, where eight would look up every G_k apart, which matters most where
// only eight vector registers hold the tables (32-bit x86). A's constant appears twice in
// p and cancels, B's three times; so B's table carries the constant of Phi. A's unrotated
// term takes `early` while the others are rotated; those then join two at a time. Written
// out term by term: as a loop over an array, GCC keeps the terms in memory. AESENCLAST's
// round key is the 0x0f mask, which flips the low nibble of every byte of z; the two
// low-nibble tables are stored in reverse order to match (entry n at 15 - n). So no zero
// register is needed (of eight on 32-bit x86).
// The words are kept as stored (kWordsAsStored), so a rotation left by 8 bits is a byte
// rotation the other way: rotate8 and rotate24 are each other's lane rotations.
constexpr bool phiMapsRelated() {
  using aes_maps::kPhiHigh;
  using aes_maps::kPhiLow;
  const uint8_t constant = kPhiLow[0][0] ^ kPhiHigh[0][0];
  for (int i = 0; i < 16; ++i) {
    if (kPhiLow[2][i] != kPhiLow[1][i] || kPhiHigh[2][i] != kPhiHigh[1][i]) return false;
    if (kPhiLow[3][i] != (kPhiLow[0][i] ^ kPhiLow[1][i] ^ constant)) return false;
    if (kPhiHigh[3][i] != (kPhiHigh[0][i] ^ kPhiHigh[1][i])) return false;
  }
  return kPhiLow[1][0] == 0 && kPhiHigh[1][0] == 0 && kPhiHigh[0][0] == 0;
}
static_assert(phiMapsRelated(), "G_2 = G_1 and G_3 = G_0 ^ G_1 but for Phi's constant");

struct AesniChain {
  static constexpr bool kWordsAsStored = true;
  __m128i phi0Low, phi0High, phi1Low, phi1High, rotate8, rotate24, nibble, inLow, inHigh, undoLow, undoHigh,
      inOfZero;
  AesniChain()
      : phi0Low(reversed(load128(aes_maps::kPhiLow[0]))),
        phi0High(load128(aes_maps::kPhiHigh[0])),
        phi1Low(reversed(
            _mm_xor_si128(load128(aes_maps::kPhiLow[1]), _mm_set1_epi8(static_cast<char>(phiConstant()))))),
        phi1High(load128(aes_maps::kPhiHigh[1])),
        rotate8(laneRotation(3)),
        rotate24(laneRotation(1)),
        nibble(_mm_set1_epi8(0x0f)),
        inLow(load128(aes_maps::kInLow)),
        inHigh(load128(aes_maps::kInHigh)),
        undoLow(load128(aes_maps::kUndoInLow)),
        undoHigh(load128(aes_maps::kUndoInHigh)),
        inOfZero(_mm_set1_epi8(static_cast<char>(aes_maps::kInLow[0]))) {}
  static __m128i reversed(__m128i table) {
    return _mm_shuffle_epi8(table, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  }
  // Phi's constant byte: G_0 of 0, the others having none.
  static constexpr uint8_t phiConstant() { return aes_maps::kPhiLow[0][0] ^ aes_maps::kPhiHigh[0][0]; }
  __m128i toY(__m128i words) const { return _mm_xor_si128(affine128(inLow, inHigh, words), inOfZero); }
  __m128i fromY(__m128i y) const { return affine128(undoLow, undoHigh, y); }
  __m128i roundKey(uint32_t rk) const { return affine128(inLow, inHigh, _mm_set1_epi32(static_cast<int>(rk))); }
  __attribute__((always_inline)) __m128i next(__m128i in, __m128i early) const {
    const __m128i z = _mm_aesenclast_si128(in, nibble);
    const __m128i low = _mm_and_si128(z, nibble), high = _mm_and_si128(_mm_srli_epi16(z, 4), nibble);
    const __m128i a = _mm_xor_si128(_mm_shuffle_epi8(phi0Low, low), _mm_shuffle_epi8(phi0High, high));
    const __m128i b = _mm_xor_si128(_mm_shuffle_epi8(phi1Low, low), _mm_shuffle_epi8(phi1High, high));
    const __m128i b8And16 = _mm_shuffle_epi8(_mm_xor_si128(b, _mm_shuffle_epi8(b, rotate8)), rotate8);
    const __m128i ab24 = _mm_shuffle_epi8(_mm_xor_si128(a, b), rotate24);
    const __m128i first = grouped(_mm_xor_si128(grouped(_mm_xor_si128(a, early)), ab24));
    return _mm_xor_si128(first, b8And16);
  }
};

// Not inlined: its frame holds every round's key pair, which a one-block call that goes
// elsewhere (encryptCbcAesni) would otherwise carry, and zero afterwards, too.
[[maybe_unused]] __attribute__((noinline)) void encryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                                 unsigned char* out, size_t count) {
  encryptCbcWith(AesniChain(), round_keys, iv, in, out, count);
}

// ---- Many blocks at a time (ECB, CBC decryption): sm4_x86_lanes.h's Policy -----------------
//
// AESENCLAST applies ShiftRows as well as SubBytes to each 128-bit lane, which here holds
// one word of four blocks: the bytes come out moved between the blocks. The PSHUFBs that
// follow anyway (the rotations of the linear transform, or the lookups' results) take each
// byte from where ShiftRows put it.

// Where AESENCLAST's ShiftRows leaves byte j of its input: byte (row r, column c), index
// r + 4c, moves to column c - r.
constexpr int shiftedFrom(int j) { return j % 4 + 4 * ((j / 4 - j % 4 + 4) % 4); }

// PSHUFB indexes that take, from AESENCLAST's output, the bytes of each 32-bit lane rotated
// left by `bits` (a multiple of 8; lanes hold words least significant byte first).
struct UnshiftRotate {
  alignas(16) uint8_t index[16] = {};
  constexpr explicit UnshiftRotate(int bits) {
    const int bytes = bits / 8;
    for (int j = 0; j < 16; ++j) index[j] = static_cast<uint8_t>(shiftedFrom(j / 4 * 4 + (j % 4 + 4 - bytes) % 4));
  }
};

constexpr UnshiftRotate kUnshift(0), kUnshiftRotate8(8), kUnshiftRotate16(16), kUnshiftRotate24(24);


template <class Isa>
VEMO_SM4_INLINE inline typename Isa::V affine(typename Isa::V low, typename Isa::V high, typename Isa::V nibble,
                                              typename Isa::V x) {
  return Isa::xor_(Isa::shuffle(low, Isa::and_(x, nibble)), Isa::shuffle(high, Isa::and_(Isa::shiftRight4(x), nibble)));
}

// The low 32 bits of four round keys, in one vector.
inline __m128i fourKeys(const unsigned long* rk) {
  if constexpr (sizeof(unsigned long) == 8) {
    const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rk)));
    const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rk + 2)));
    return _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  } else {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rk));
  }
}

// The words kept as Y = in(X) ^ in(0) (sm4_x86_chain.h): a round is AESENCLAST, then the
// output map, linear transform and next input map in one (the lookups of G_k, then a
// shuffle each, which also undoes ShiftRows). Against the words kept as they are (input
// map, AESENCLAST, output map, linear transform) that is one shuffle more but a chain of
// dependent instructions about two thirds as long and fewer instructions in all: on AMD
// Zen 3, a quarter less time on many blocks and a tenth on one. The round keys are
// mapped once per call for the many-block forms, and as each round needs them in the
// chained ones (ChainedKeys: on one block about 4 % less time on Zen 3, and no copy of the
// keys in the frame).
template <class Isa>
struct AesniMapped {
  using V = typename Isa::V;
  V inLow = Isa::table(aes_maps::kInLow), inHigh = Isa::table(aes_maps::kInHigh);
  V undoLow = Isa::table(aes_maps::kUndoInLow), undoHigh = Isa::table(aes_maps::kUndoInHigh);
  V inOfZero = Isa::bytes(aes_maps::kInLow[0]), nibble = Isa::bytes(0x0f);
  V g0Low = Isa::table(aes_maps::kPhiLow[0]), g0High = Isa::table(aes_maps::kPhiHigh[0]);
  V g1Low = Isa::table(aes_maps::kPhiLow[1]), g1High = Isa::table(aes_maps::kPhiHigh[1]);
  V g3Low = Isa::table(aes_maps::kPhiLow[3]), g3High = Isa::table(aes_maps::kPhiHigh[3]);
  V unshift = Isa::table(kUnshift.index), rotate8 = Isa::table(kUnshiftRotate8.index);
  V rotate16 = Isa::table(kUnshiftRotate16.index), rotate24 = Isa::table(kUnshiftRotate24.index);

  // The round keys mapped, four at a time, before the rounds: in() of each, kept in the
  // frame (wiped when it goes) for a round to broadcast.
  struct Keys {
    FrameSecret<uint32_t, kRounds> mapped;
    Keys(const AesniMapped&, const unsigned long* rk) {
      const __m128i low = Xmm::table(aes_maps::kInLow), high = Xmm::table(aes_maps::kInHigh);
      const __m128i nibble = Xmm::bytes(0x0f);
      for (int i = 0; i < kRounds; i += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mapped.data + i), affine<Xmm>(low, high, nibble, fourKeys(rk + i)));
      }
    }
    V operator()(int i) const { return Isa::word(mapped.data + i); }
  };
  // For the chained forms (few blocks, each round waiting for the one before): each key
  // broadcast from the caller's context and mapped as its round needs it, off the chain,
  // which leaves the call nothing to map, store and wipe before the first round.
  struct ChainedKeys {
    const AesniMapped& policy;
    const unsigned long* rk;
    ChainedKeys(const AesniMapped& p, const unsigned long* roundKeys) : policy(p), rk(roundKeys) {}
    V operator()(int i) const { return affine<Isa>(policy.inLow, policy.inHigh, policy.nibble, Isa::word(rk + i)); }
  };
  V enter(V words) const { return Isa::xor_(affine<Isa>(inLow, inHigh, nibble, words), inOfZero); }
  V leave(V y) const { return affine<Isa>(undoLow, undoHigh, nibble, y); }
  VEMO_SM4_INLINE V next(V in, V early) const {
    const V z = Isa::subBytes(in);
    const V low = Isa::and_(z, nibble), high = Isa::and_(Isa::shiftRight4(z), nibble);
    // G_1 and G_2 are the same map (sm4_aes_maps.h), rotated apart.
    const V g0 = beforeShuffles<Isa>(Isa::xor_(Isa::shuffle(g0Low, low), Isa::shuffle(g0High, high)));
    const V g1 = beforeShuffles<Isa>(Isa::xor_(Isa::shuffle(g1Low, low), Isa::shuffle(g1High, high)));
    const V g3 = beforeShuffles<Isa>(Isa::xor_(Isa::shuffle(g3Low, low), Isa::shuffle(g3High, high)));
    const V t0 = Isa::shuffle(g0, unshift), t1 = Isa::shuffle(g1, rotate8);
    const V t2 = Isa::shuffle(g1, rotate16), t3 = Isa::shuffle(g3, rotate24);
    return Isa::xor_(Isa::group(Isa::xor_(Isa::group(Isa::xor_(early, t0)), t1)), Isa::group(Isa::xor_(t2, t3)));
  }
};

}  // namespace
}  // namespace vemo::sm4
