// The AES-NI paths' code, shared by sm4_aesni.cpp (SSSE3, four blocks to a vector) and
// sm4_aesni_avx2.cpp (AVX2, eight), each compiled for its instruction set. Everything here
// is in an anonymous namespace, so each of the two files has its own copy: a function
// shared between them would be compiled for one set and might run on a CPU without it.
//
// The S-box without a table in memory. SM4's S-box is an inversion in GF(2^8) between two
// affine maps, as is AES's; sm4_aes_maps.py derives the affine maps `in` and `out` with
// S(x) = out(SubBytes(in(x))) for every byte. AESENCLAST with a zero round key is
// SubBytes(ShiftRows(state)); each affine map is two 16-entry lookups by nibble, done by
// PSHUFB in registers. So no memory address depends on the key or the data: the key
// schedule, the rounds and the chaining all run in registers, and every path here is
// constant-time.
//
// ShiftRows moves the bytes; rather than undo it on its own, the PSHUFBs that the linear
// transform needs anyway (the rotations by whole bytes) take the bytes from where
// ShiftRows put them.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "crypto/sm4_aes_maps.h"
#include "crypto/sm4_internal.h"

namespace vemo::sm4 {
namespace {

// ---- Byte shuffles ---------------------------------------------------------------------

// Where AESENCLAST's ShiftRows leaves byte j of its input: byte (row r, column c), index
// r + 4c, moves to column c - r.
constexpr int shiftedFrom(int j) { return j % 4 + 4 * ((j / 4 - j % 4 + 4) % 4); }

// PSHUFB indexes that take, from AESENCLAST's output, the S-box bytes of each 32-bit lane
// rotated left by `bits` (a multiple of 8; lanes hold words least significant byte first).
struct UnshiftRotate {
  alignas(16) uint8_t index[16] = {};
  constexpr explicit UnshiftRotate(int bits) {
    const int bytes = bits / 8;
    for (int j = 0; j < 16; ++j) index[j] = static_cast<uint8_t>(shiftedFrom(j / 4 * 4 + (j % 4 + 4 - bytes) % 4));
  }
};

constexpr UnshiftRotate kUnshift(0), kUnshiftRotate8(8), kUnshiftRotate16(16), kUnshiftRotate24(24);

// Each 32-bit lane's bytes reversed: big-endian words in memory to numbers and back.
alignas(16) constexpr uint8_t kByteSwap[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};

// ---- One word at a time (key schedule, CBC encryption) ----------------------------------

// The constants as 128-bit registers, loaded once per call.
struct Tables128 {
  __m128i inLow, inHigh, outLow, outHigh, lowNibble;
  __m128i unshift, rotate8, rotate16, rotate24, byteSwap;
  Tables128()
      : inLow(load(aes_maps::kInLow)),
        inHigh(load(aes_maps::kInHigh)),
        outLow(load(aes_maps::kOutLow)),
        outHigh(load(aes_maps::kOutHigh)),
        lowNibble(_mm_set1_epi8(0x0f)),
        unshift(load(kUnshift.index)),
        rotate8(load(kUnshiftRotate8.index)),
        rotate16(load(kUnshiftRotate16.index)),
        rotate24(load(kUnshiftRotate24.index)),
        byteSwap(load(kByteSwap)) {}
  static __m128i load(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
};

// An affine map over GF(2) on every byte: low[x & 15] ^ high[x >> 4].
inline __m128i affine128(__m128i low, __m128i high, __m128i nibble, __m128i x) {
  return _mm_xor_si128(_mm_shuffle_epi8(low, _mm_and_si128(x, nibble)),
                       _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(x, 4), nibble)));
}

// SM4's S-box on every byte, the result still in ShiftRows order.
inline __m128i substituteShifted128(const Tables128& t, __m128i x) {
  const __m128i y = _mm_aesenclast_si128(affine128(t.inLow, t.inHigh, t.lowNibble, x), _mm_setzero_si128());
  return affine128(t.outLow, t.outHigh, t.lowNibble, y);
}

inline __m128i rotateLeft2(__m128i x) { return _mm_or_si128(_mm_slli_epi32(x, 2), _mm_srli_epi32(x, 30)); }

// x0 ^ T(t) in each 32-bit lane: L(B) = B ^ B<<<24 ^ (B ^ B<<<8 ^ B<<<16)<<<2 with B = tau(t).
inline __m128i round128(const Tables128& t, __m128i x0, __m128i in) {
  const __m128i z = substituteShifted128(t, in);
  const __m128i b = _mm_shuffle_epi8(z, t.unshift);
  const __m128i spread = _mm_xor_si128(_mm_xor_si128(b, _mm_shuffle_epi8(z, t.rotate8)), _mm_shuffle_epi8(z, t.rotate16));
  return _mm_xor_si128(_mm_xor_si128(x0, _mm_xor_si128(b, _mm_shuffle_epi8(z, t.rotate24))), rotateLeft2(spread));
}

inline uint32_t load32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}

// The key schedule: K(i+4) = K(i) ^ L'(tau(K(i+1) ^ K(i+2) ^ K(i+3) ^ CK(i))), tau as in
// the rounds.
void expandKey(unsigned long round_keys[kRounds], const unsigned char key[16]) {
  const Tables128 t;
  uint32_t k0 = load32(key) ^ kFk[0], k1 = load32(key + 4) ^ kFk[1];
  uint32_t k2 = load32(key + 8) ^ kFk[2], k3 = load32(key + 12) ^ kFk[3];
  for (int i = 0; i < kRounds; ++i) {
    const __m128i z = substituteShifted128(t, _mm_cvtsi32_si128(static_cast<int>(k1 ^ k2 ^ k3 ^ kCk[i])));
    const uint32_t b = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi8(z, t.unshift)));
    const uint32_t next = k0 ^ b ^ (b << 13 | b >> 19) ^ (b << 23 | b >> 9);
    round_keys[i] = next;
    k0 = k1;
    k1 = k2;
    k2 = k3;
    k3 = next;
  }
}

// CBC encryption, one block after the other: each word in lane 0 of its own register, so
// a round is one S-box and transform of one word, with nothing to move between registers.
void encryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                unsigned char* out, size_t count) {
  const Tables128 t;
  __m128i keys[kRounds];
  for (int i = 0; i < kRounds; ++i) keys[i] = _mm_cvtsi32_si128(static_cast<int>(round_keys[i]));
  __m128i chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv));
  for (; count > 0; --count) {
    const __m128i words =
        _mm_shuffle_epi8(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), chain), t.byteSwap);
    __m128i x0 = words, x1 = _mm_shuffle_epi32(words, 1), x2 = _mm_shuffle_epi32(words, 2);
    __m128i x3 = _mm_shuffle_epi32(words, 3);
    for (int i = 0; i < kRounds; i += 4) {
      x0 = round128(t, x0, _mm_xor_si128(_mm_xor_si128(x1, x2), _mm_xor_si128(x3, keys[i])));
      x1 = round128(t, x1, _mm_xor_si128(_mm_xor_si128(x2, x3), _mm_xor_si128(x0, keys[i + 1])));
      x2 = round128(t, x2, _mm_xor_si128(_mm_xor_si128(x3, x0), _mm_xor_si128(x1, keys[i + 2])));
      x3 = round128(t, x3, _mm_xor_si128(_mm_xor_si128(x0, x1), _mm_xor_si128(x2, keys[i + 3])));
    }
    // The reverse transform R: X35, X34, X33, X32.
    const __m128i result = _mm_unpacklo_epi64(_mm_unpacklo_epi32(x3, x2), _mm_unpacklo_epi32(x1, x0));
    chain = _mm_shuffle_epi8(result, t.byteSwap);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chain);
    in += kBlockSize;
    out += kBlockSize;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(iv), chain);
}

// ---- Many blocks at a time (ECB, CBC decryption) ------------------------------------------
//
// Word w of Isa::kBlocks blocks in the 32-bit lanes of one vector, two such sets side by
// side so that one set's AESENCLAST and shuffles overlap the other's.

template <class Isa>
struct Tables {
  using V = typename Isa::V;
  V inLow, inHigh, outLow, outHigh, lowNibble, unshift, rotate8, rotate16, rotate24, byteSwap;
  Tables()
      : inLow(Isa::table(aes_maps::kInLow)),
        inHigh(Isa::table(aes_maps::kInHigh)),
        outLow(Isa::table(aes_maps::kOutLow)),
        outHigh(Isa::table(aes_maps::kOutHigh)),
        lowNibble(Isa::bytes(0x0f)),
        unshift(Isa::table(kUnshift.index)),
        rotate8(Isa::table(kUnshiftRotate8.index)),
        rotate16(Isa::table(kUnshiftRotate16.index)),
        rotate24(Isa::table(kUnshiftRotate24.index)),
        byteSwap(Isa::table(kByteSwap)) {}
};

template <class Isa>
inline typename Isa::V affine(typename Isa::V low, typename Isa::V high, typename Isa::V nibble, typename Isa::V x) {
  return Isa::xor_(Isa::shuffle(low, Isa::and_(x, nibble)), Isa::shuffle(high, Isa::and_(Isa::shiftRight4(x), nibble)));
}

// x0 ^ T(in) in every lane, as round128.
template <class Isa>
inline typename Isa::V round(const Tables<Isa>& t, typename Isa::V x0, typename Isa::V in) {
  using V = typename Isa::V;
  const V z = affine<Isa>(t.outLow, t.outHigh, t.lowNibble, Isa::subBytes(affine<Isa>(t.inLow, t.inHigh, t.lowNibble, in)));
  const V b = Isa::shuffle(z, t.unshift);
  const V spread = Isa::xor_(Isa::xor_(b, Isa::shuffle(z, t.rotate8)), Isa::shuffle(z, t.rotate16));
  return Isa::xor_(Isa::xor_(x0, Isa::xor_(b, Isa::shuffle(z, t.rotate24))), Isa::rotateLeft2(spread));
}

// Rows r[k] (block k of each 128-bit lane, words as numbers) to columns (word k of each
// block) and back: the same 4x4 transpose of 32-bit elements.
template <class Isa>
inline void transpose(typename Isa::V r[4]) {
  using V = typename Isa::V;
  const V t0 = Isa::unpackLow32(r[0], r[1]), t1 = Isa::unpackLow32(r[2], r[3]);
  const V t2 = Isa::unpackHigh32(r[0], r[1]), t3 = Isa::unpackHigh32(r[2], r[3]);
  r[0] = Isa::unpackLow64(t0, t1);
  r[1] = Isa::unpackHigh64(t0, t1);
  r[2] = Isa::unpackLow64(t2, t3);
  r[3] = Isa::unpackHigh64(t2, t3);
}

constexpr int kSets = 2;

// 2 * Isa::kBlocks blocks from `in` to `out` (which may be `in`).
template <class Isa>
void cryptGroup(const Tables<Isa>& t, const typename Isa::V keys[kRounds], const unsigned char* in,
                unsigned char* out) {
  using V = typename Isa::V;
  V x[kSets][4];
  for (int set = 0; set < kSets; ++set) {
    for (int k = 0; k < 4; ++k) x[set][k] = Isa::shuffle(Isa::loadBlocks(in, set * 4 + k), t.byteSwap);
    transpose<Isa>(x[set]);
  }
  for (int i = 0; i < kRounds; ++i) {
    const int w = i % 4;
    for (int set = 0; set < kSets; ++set) {
      V* s = x[set];
      const V in4 = Isa::xor_(Isa::xor_(s[(w + 1) % 4], s[(w + 2) % 4]), Isa::xor_(s[(w + 3) % 4], keys[i]));
      s[w] = round<Isa>(t, s[w], in4);
    }
  }
  for (int set = 0; set < kSets; ++set) {
    // The reverse transform R: X35, X34, X33, X32.
    V r[4] = {x[set][3], x[set][2], x[set][1], x[set][0]};
    transpose<Isa>(r);
    for (int k = 0; k < 4; ++k) Isa::storeBlocks(out, set * 4 + k, Isa::shuffle(r[k], t.byteSwap));
  }
}

template <class Isa>
struct Keys {
  typename Isa::V rk[kRounds];
  explicit Keys(const unsigned long* round_keys) {
    for (int i = 0; i < kRounds; ++i) rk[i] = Isa::words(static_cast<uint32_t>(round_keys[i]));
  }
};

template <class Isa>
constexpr size_t kGroupBlocks = kSets * Isa::kBlocks;

// `count` blocks; a last part shorter than a group goes through a zeroed local group.
template <class Isa>
void cryptBlocksWith(const unsigned long round_keys[kRounds], const unsigned char* in, unsigned char* out,
                     size_t count) {
  constexpr size_t kGroup = kGroupBlocks<Isa>;
  const Tables<Isa> t;
  const Keys<Isa> keys(round_keys);
  for (; count >= kGroup; count -= kGroup) {
    cryptGroup<Isa>(t, keys.rk, in, out);
    in += kGroup * kBlockSize;
    out += kGroup * kBlockSize;
  }
  if (count > 0) {
    unsigned char group[kGroup * kBlockSize] = {};
    std::memcpy(group, in, count * kBlockSize);
    cryptGroup<Isa>(t, keys.rk, group, group);
    std::memcpy(out, group, count * kBlockSize);
  }
}

inline void xorBlock(unsigned char* out, const unsigned char* a, const unsigned char* b) {
  const __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
}

// A group at a time: its ciphertext saved first (`out` may be `in`), decrypted, then each
// block XORed with the ciphertext block before it.
template <class Isa>
void decryptCbcWith(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                    unsigned char* out, size_t count) {
  constexpr size_t kGroup = kGroupBlocks<Isa>;
  const Tables<Isa> t;
  const Keys<Isa> keys(round_keys);
  unsigned char saved[kGroup * kBlockSize];
  unsigned char plain[kGroup * kBlockSize];
  while (count > 0) {
    const size_t n = count < kGroup ? count : kGroup;
    std::memcpy(saved, in, n * kBlockSize);
    if (n == kGroup) {
      cryptGroup<Isa>(t, keys.rk, saved, plain);
    } else {
      std::memset(saved + n * kBlockSize, 0, (kGroup - n) * kBlockSize);
      cryptGroup<Isa>(t, keys.rk, saved, plain);
    }
    xorBlock(out, plain, iv);
    for (size_t b = 1; b < n; ++b) xorBlock(out + b * kBlockSize, plain + b * kBlockSize, saved + (b - 1) * kBlockSize);
    std::memcpy(iv, saved + (n - 1) * kBlockSize, kBlockSize);
    in += n * kBlockSize;
    out += n * kBlockSize;
    count -= n;
  }
}

}  // namespace
}  // namespace vemo::sm4
