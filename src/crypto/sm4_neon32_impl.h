// The 32-bit ARM paths' shared code: how blocks sit in NEON registers, the linear transform,
// and the ECB and CBC-decryption loops, over an S-box class of each path's own:
// sm4_neon32.cpp (kNeon32Path, NEON alone: the S-box table read by VTBL/VTBX) and
// sm4_neon32_aes.cpp (kNeon32AesPath, the AES instructions of ARMv8 cores running 32-bit
// code). Everything here is in an anonymous namespace, so each of the two files, compiled
// for its own instruction set, has its own copy: a function shared between them would be
// compiled for one set and might run on a CPU without it.
//
// Bulk (ECB, CBC decryption): word w of four blocks in the four 32-bit lanes of one Q
// register, two such sets of four blocks side by side; the S-box class substitutes every
// byte of one Q register per set. CBC encryption, one block after the other, is each
// file's own.
#pragma once

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/secret_array.h"
#include "crypto/sm4_internal.h"

namespace vemo::sm4 {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "lane layouts below are those of little-endian ARM");

// x[w][set]: word w of the four blocks of one set (block k of the set in lane k), read
// big-endian, as the rounds use it.
template <int kSets>
struct Words {
  uint32x4_t x[4][kSets];
};

// Calls step(0) .. step(kSets - 1), with constant indexes, so that the words stay in
// registers.
template <int kSets, typename Step>
__attribute__((always_inline)) inline void eachSet(Step step) {
  static_assert(kSets == 1 || kSets == 2, "one or two sets of four blocks");
  step(0);
  if constexpr (kSets == 2) step(1);
}

__attribute__((always_inline)) inline uint32x4_t byteSwapped(uint32x4_t x) {
  return vreinterpretq_u32_u8(vrev32q_u8(vreinterpretq_u8_u32(x)));
}

// VLD4 splits four blocks into their four words, VREV32 reads each word big-endian.
template <int kSets>
__attribute__((always_inline)) inline Words<kSets> loadWords(const unsigned char* in) {
  Words<kSets> w;
  eachSet<kSets>([&](int set) {
    const uint32x4x4_t raw = vld4q_u32(reinterpret_cast<const uint32_t*>(in + 4 * kBlockSize * set));
    for (int k = 0; k < 4; ++k) w.x[k][set] = byteSwapped(raw.val[k]);
  });
  return w;
}

// The output words of one set as bytes in memory order, X35, X34, X33, X32 (the reverse
// transform R), each big-endian; VST4 puts them back block by block.
template <int kSets>
__attribute__((always_inline)) inline uint32x4x4_t outputBytes(const Words<kSets>& w, int set) {
  return uint32x4x4_t{{byteSwapped(w.x[3][set]), byteSwapped(w.x[2][set]), byteSwapped(w.x[1][set]),
                       byteSwapped(w.x[0][set])}};
}

// ---- The linear transform -------------------------------------------------------------------
//
// L(B) = B ^ B<<<2 ^ B<<<10 ^ B<<<18 ^ B<<<24 as D<<<24 ^ C<<<2 with D = B ^ B<<<8 and
// C = D ^ B<<<16: a rotation by 16 is VREV32.16, the others a shift and a shift-insert.

template <int kBits>
__attribute__((always_inline)) inline uint32x4_t rotateLanes(uint32x4_t x) {
  return vsriq_n_u32(vshlq_n_u32(x, kBits), x, 32 - kBits);
}

// X0 ^ L(B), four lanes.
__attribute__((always_inline)) inline uint32x4_t mixLanes(uint32x4_t x0, uint32x4_t b) {
  const uint32x4_t d = veorq_u32(b, rotateLanes<8>(b));
  const uint32x4_t c = veorq_u32(d, vreinterpretq_u32_u16(vrev32q_u16(vreinterpretq_u16_u32(b))));
  return veorq_u32(x0, veorq_u32(rotateLanes<24>(d), rotateLanes<2>(c)));
}

// ---- Four or eight blocks -------------------------------------------------------------------
//
// Sbox::substitute<kSets>(t) replaces every byte of t[0] .. t[kSets - 1] by its S-box entry;
// Sbox::kSets is how many sets of four blocks a group has (1 or 2: two where the S-box
// code leaves registers enough for both sets' words), Sbox::cryptOne does one block.

// X(i0) ^= T(X(i1) ^ X(i2) ^ X(i3) ^ rk) in every lane.
template <class Sbox, int kSets>
__attribute__((always_inline)) inline void applyRound(const Sbox& s, Words<kSets>& w, int i0, int i1, int i2, int i3,
                                                      uint32_t roundKey) {
  const uint32x4_t rk = vdupq_n_u32(roundKey);
  uint32x4_t t[kSets];
  eachSet<kSets>([&](int set) {
    t[set] = veorq_u32(veorq_u32(w.x[i1][set], w.x[i2][set]), veorq_u32(w.x[i3][set], rk));
  });
  s.template substitute<kSets>(t);
  eachSet<kSets>([&](int set) { w.x[i0][set] = mixLanes(w.x[i0][set], t[set]); });
}

// Not inlined: ECB, CBC decryption and the short tails share one copy per group size
// (armeabi-v7a's library is small, and the rounds are most of its SM4 code).
template <class Sbox, int kSets>
__attribute__((noinline)) void cryptWords(const Sbox& tables, const unsigned long* rk, Words<kSets>& words) {
  // Local copies, which the compiler keeps in registers (through the references it would
  // store and reload them around every round).
  const Sbox s = tables;
  Words<kSets> w = words;
  for (int i = 0; i < kRounds; i += 4) {
    applyRound(s, w, 0, 1, 2, 3, static_cast<uint32_t>(rk[i]));
    applyRound(s, w, 1, 2, 3, 0, static_cast<uint32_t>(rk[i + 1]));
    applyRound(s, w, 2, 3, 0, 1, static_cast<uint32_t>(rk[i + 2]));
    applyRound(s, w, 3, 0, 1, 2, static_cast<uint32_t>(rk[i + 3]));
  }
  words = w;
}

// 4 * kSets blocks from `in` to `out`, which may be `in`.
template <class Sbox, int kSets>
void cryptGroup(const Sbox& s, const unsigned long* rk, const unsigned char* in, unsigned char* out) {
  Words<kSets> w = loadWords<kSets>(in);
  cryptWords(s, rk, w);
  eachSet<kSets>([&](int set) {
    vst4q_u32(reinterpret_cast<uint32_t*>(out + 4 * kBlockSize * set), outputBytes(w, set));
  });
}

// One to three blocks: one through the path's single-block code, two or three as a set of
// four in a zeroed local copy (wiped after).
template <class Sbox>
void cryptFew(const Sbox& s, const unsigned long* rk, const unsigned char* in, unsigned char* out, size_t count) {
  if (count == 1) {
    s.cryptOne(rk, in, out);
    return;
  }
  SecretArray<unsigned char, 4 * kBlockSize> group{};
  std::memcpy(group.data, in, count * kBlockSize);
  cryptGroup<Sbox, 1>(s, rk, group.data, group.data);
  std::memcpy(out, group.data, count * kBlockSize);
}

template <class Sbox>
void cryptBlocksWith(const unsigned long round_keys[kRounds], const unsigned char* in, unsigned char* out,
                     size_t count) {
  if (count == 0) return;
  const Sbox s;
  if constexpr (Sbox::kSets == 2) {
    for (; count >= 8; count -= 8) {
      cryptGroup<Sbox, 2>(s, round_keys, in, out);
      in += 8 * kBlockSize;
      out += 8 * kBlockSize;
    }
  }
  for (; count >= 4; count -= 4) {
    cryptGroup<Sbox, 1>(s, round_keys, in, out);
    in += 4 * kBlockSize;
    out += 4 * kBlockSize;
  }
  if (count > 0) cryptFew(s, round_keys, in, out, count);
}

// CBC decryption of 4 * kSets blocks: each output block is XORed with the ciphertext block
// before it, `chain` for the first. Those come in the transposed layout of the words
// (block k - 1 of each lane by VEXT), so the XOR is done before VST4. Everything is read
// before anything is written, since `out` may be `in`; `chain` ends as the last block read.
template <class Sbox, int kSets>
void decryptGroup(const Sbox& s, const unsigned long* rk, uint32_t chain[4], const unsigned char* in,
                  unsigned char* out) {
  Words<kSets> w = loadWords<kSets>(in);
  cryptWords(s, rk, w);
  // Lane 3 of each: the chaining block's word, as VLD4 would read it.
  uint32x4x4_t before = {{vdupq_n_u32(chain[0]), vdupq_n_u32(chain[1]), vdupq_n_u32(chain[2]), vdupq_n_u32(chain[3])}};
  uint32x4x4_t plain[kSets];
  eachSet<kSets>([&](int set) {
    const uint32x4x4_t cipher = vld4q_u32(reinterpret_cast<const uint32_t*>(in + 4 * kBlockSize * set));
    const uint32x4x4_t decrypted = outputBytes(w, set);
    for (int k = 0; k < 4; ++k) {
      plain[set].val[k] = veorq_u32(decrypted.val[k], vextq_u32(before.val[k], cipher.val[k], 3));
    }
    before = cipher;
  });
  std::memcpy(chain, in + (4 * kSets - 1) * kBlockSize, kBlockSize);
  eachSet<kSets>([&](int set) { vst4q_u32(reinterpret_cast<uint32_t*>(out + 4 * kBlockSize * set), plain[set]); });
}

template <class Sbox>
void decryptCbcWith(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                    unsigned char* out, size_t count) {
  if (count == 0) return;
  const Sbox s;
  uint32_t chain[4];  // the chaining block's bytes, as the words VLD4 reads
  std::memcpy(chain, iv, kBlockSize);
  if constexpr (Sbox::kSets == 2) {
    for (; count >= 8; count -= 8) {
      decryptGroup<Sbox, 2>(s, round_keys, chain, in, out);
      in += 8 * kBlockSize;
      out += 8 * kBlockSize;
    }
  }
  for (; count >= 4; count -= 4) {
    decryptGroup<Sbox, 1>(s, round_keys, chain, in, out);
    in += 4 * kBlockSize;
    out += 4 * kBlockSize;
  }
  if (count == 1) {
    // A last lone block: decrypted from a copy of its ciphertext (`out` may be `in`).
    const uint8x16_t cipher = vld1q_u8(in);
    SecretArray<unsigned char, kBlockSize> plain;
    vst1q_u8(plain.data, cipher);
    s.cryptOne(round_keys, plain.data, plain.data);
    vst1q_u8(out, veorq_u8(vld1q_u8(plain.data), vld1q_u8(reinterpret_cast<const uint8_t*>(chain))));
    vst1q_u8(reinterpret_cast<uint8_t*>(chain), cipher);
  } else if (count > 0) {
    // The last two or three blocks: decrypted apart from their ciphertext, then chained.
    unsigned char cipher[4 * kBlockSize];
    SecretArray<unsigned char, 4 * kBlockSize> plain;
    std::memcpy(cipher, in, count * kBlockSize);
    cryptFew(s, round_keys, cipher, plain.data, count);
    for (size_t b = 0; b < count; ++b) {
      const uint8x16_t before = b == 0 ? vld1q_u8(reinterpret_cast<const uint8_t*>(chain))
                                       : vld1q_u8(cipher + (b - 1) * kBlockSize);
      vst1q_u8(out + b * kBlockSize, veorq_u8(vld1q_u8(plain.data + b * kBlockSize), before));
    }
    std::memcpy(chain, cipher + (count - 1) * kBlockSize, kBlockSize);
  }
  std::memcpy(iv, chain, kBlockSize);
}

}  // namespace
}  // namespace vemo::sm4
