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

#include "base/secret_array.h"
#include "crypto/sm4_aes_maps.h"
#include "crypto/sm4_internal.h"
#include "crypto/sm4_x86_chain.h"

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
// the next round in one, is, byte j, the XOR over k of G_k of byte j - k (sm4_aes_maps.h):
// eight nibble lookups (six: G_1 and G_2 are the same map), three byte rotations and XORs.
// Phi's unrotated term takes `early` while the others are rotated; those then join two at
// a time. Written out term by term: as a loop over an array, GCC keeps the terms in memory.
struct AesniChain {
  __m128i phiLow[4], phiHigh[4], rotate8, rotate16, rotate24, nibble, inLow, inHigh, undoLow, undoHigh, inOfZero;
  AesniChain()
      : rotate8(laneRotation(1)),
        rotate16(laneRotation(2)),
        rotate24(laneRotation(3)),
        nibble(_mm_set1_epi8(0x0f)),
        inLow(load128(aes_maps::kInLow)),
        inHigh(load128(aes_maps::kInHigh)),
        undoLow(load128(aes_maps::kUndoInLow)),
        undoHigh(load128(aes_maps::kUndoInHigh)),
        inOfZero(_mm_set1_epi8(static_cast<char>(aes_maps::kInLow[0]))) {
    for (int k = 0; k < 4; ++k) {
      phiLow[k] = load128(aes_maps::kPhiLow[k]);
      phiHigh[k] = load128(aes_maps::kPhiHigh[k]);
    }
  }
  __m128i toY(__m128i words) const { return _mm_xor_si128(affine128(inLow, inHigh, words), inOfZero); }
  __m128i fromY(__m128i y) const { return affine128(undoLow, undoHigh, y); }
  __m128i roundKey(uint32_t rk) const { return affine128(inLow, inHigh, _mm_set1_epi32(static_cast<int>(rk))); }
  // G_k of every byte of z.
  __m128i g(int k, __m128i low, __m128i high) const {
    return _mm_xor_si128(_mm_shuffle_epi8(phiLow[k], low), _mm_shuffle_epi8(phiHigh[k], high));
  }
  __attribute__((always_inline)) __m128i next(__m128i in, __m128i early) const {
    const __m128i z = _mm_aesenclast_si128(in, _mm_setzero_si128());
    const __m128i low = _mm_and_si128(z, nibble), high = _mm_and_si128(_mm_srli_epi16(z, 4), nibble);
    const __m128i g1 = _mm_shuffle_epi8(g(1, low, high), rotate8);
    const __m128i g2 = _mm_shuffle_epi8(g(2, low, high), rotate16);
    const __m128i g3 = _mm_shuffle_epi8(g(3, low, high), rotate24);
    const __m128i g0 = g(0, low, high);
    const __m128i first = grouped(_mm_xor_si128(grouped(_mm_xor_si128(g0, early)), g3));
    return _mm_xor_si128(first, grouped(_mm_xor_si128(g1, g2)));
  }
};

void encryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                unsigned char* out, size_t count) {
  encryptCbcWith(AesniChain(), round_keys, iv, in, out, count);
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

// The round keys broadcast to every lane; wiped when they go.
template <class Isa>
struct Keys {
  typename Isa::V rk[kRounds];
  explicit Keys(const unsigned long* round_keys) {
    for (int i = 0; i < kRounds; ++i) rk[i] = Isa::words(static_cast<uint32_t>(round_keys[i]));
  }
  ~Keys() { wipe(rk, sizeof rk); }
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;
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
    SecretArray<unsigned char, kGroup * kBlockSize> group{};
    std::memcpy(group.data, in, count * kBlockSize);
    cryptGroup<Isa>(t, keys.rk, group.data, group.data);
    std::memcpy(out, group.data, count * kBlockSize);
  }
}

inline void xorBlock(unsigned char* out, const unsigned char* a, const unsigned char* b) {
  const __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
}

// A group at a time, decrypted into a local buffer; then each block is XORed with the
// ciphertext block before it, last block first, so that where `out` is `in` every
// ciphertext block is read before its place is written. A last part shorter than a group
// is decrypted from a zeroed local copy.
template <class Isa>
void decryptCbcWith(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                    unsigned char* out, size_t count) {
  constexpr size_t kGroup = kGroupBlocks<Isa>;
  const Tables<Isa> t;
  const Keys<Isa> keys(round_keys);
  SecretArray<unsigned char, kGroup * kBlockSize> plain;
  while (count > 0) {
    const size_t n = count < kGroup ? count : kGroup;
    if (n == kGroup) {
      cryptGroup<Isa>(t, keys.rk, in, plain.data);
    } else {
      unsigned char group[kGroup * kBlockSize] = {};  // ciphertext only
      std::memcpy(group, in, n * kBlockSize);
      cryptGroup<Isa>(t, keys.rk, group, plain.data);
    }
    const __m128i lastCipher = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (n - 1) * kBlockSize));
    for (size_t b = n - 1; b > 0; --b) {
      xorBlock(out + b * kBlockSize, plain.data + b * kBlockSize, in + (b - 1) * kBlockSize);
    }
    xorBlock(out, plain.data, iv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(iv), lastCipher);
    in += n * kBlockSize;
    out += n * kBlockSize;
    count -= n;
  }
}

}  // namespace
}  // namespace vemo::sm4
