// The NEON path (kNeonPath, sm4_internal.h), for every AArch64 CPU (its Advanced SIMD is
// part of the architecture; 32-bit ARM has paths of its own, sm4_neon32*.cpp). Every block goes through
// exactly the steps of sm4_crypt_block: the same rounds, round keys, S-box and byte order;
// what differs is where the words are held and how the S-box is read. Constant-time: the
// S-box, in the key schedule too, is looked up in registers (below).
//
// Bulk (ECB, CBC decryption): word w of four blocks in the four 32-bit lanes of one vector,
// two such sets of four blocks side by side. CBC encryption is serial, one block at a time:
// its words in general registers, where a rotation is free as the shifted operand of an
// EOR, and only the S-box in a vector.
#include "crypto/sm4_internal.h"

#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstdint>
#include <cstring>

#include "base/secret_array.h"
#include "crypto/big_endian.h"

namespace vemo::sm4 {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "lane layouts below are those of little-endian AArch64");

using crypto::load32;

// Four words as 16 big-endian bytes: REV and two stores. (crypto::store32's byte stores
// are what GCC turns into sixteen lane inserts here.)
__attribute__((always_inline)) inline void storeBlock(unsigned char* out, uint32_t w0, uint32_t w1, uint32_t w2,
                                                      uint32_t w3) {
  const uint32_t words[4] = {__builtin_bswap32(w0), __builtin_bswap32(w1), __builtin_bswap32(w2),
                             __builtin_bswap32(w3)};
  std::memcpy(out, words, sizeof words);
}

// ---- The S-box in registers --------------------------------------------------------------
//
// kSbox, the standard's 256-entry table, is loaded into the sixteen vector registers
// v16..v31 at the start of each call: all of it, in order, whatever the data. From then on
// it is read only by TBL/TBX, which look up bytes in registers, so no memory address
// depends on the data or the key and the cache sees nothing of them.
//
// TBL over four registers looks up 64 entries, a "quarter" of the table; an index beyond
// 63 gives 0 (TBL) or leaves the byte as it was (TBX). Lowered by 64q (mod 256), an index
// lies below 64 exactly when its entry is in quarter q, so looking it up in all four
// quarters finds each byte's entry exactly once.
//
// The lookups are written as inline assembly over fixed registers: left to themselves,
// GCC and Clang keep four-register tables in memory and reload them for every lookup.
// Bound to v16..v31 in each function that looks it up (VEMO_SBOX_REGISTERS), the table
// stays there for the whole call (both compilers keep a value in the register it is bound
// to, so the binding costs nothing).

struct Sbox {
  uint8x16_t part[16];  // part[i]: entries 16i .. 16i + 15
};

__attribute__((always_inline)) inline Sbox loadSbox() {
  Sbox s;
  for (int i = 0; i < 16; ++i) s.part[i] = vld1q_u8(kSbox + 16 * i);
  return s;
}

// In a function with an asm statement that looks up the table: its sixteen parts bound to
// v16..v31, and those registers as the statement's inputs.
#define VEMO_SBOX_REGISTERS(s)                                                                                   \
  register uint8x16_t t0 asm("v16") = (s).part[0], t1 asm("v17") = (s).part[1], t2 asm("v18") = (s).part[2],     \
                      t3 asm("v19") = (s).part[3], t4 asm("v20") = (s).part[4], t5 asm("v21") = (s).part[5],     \
                      t6 asm("v22") = (s).part[6], t7 asm("v23") = (s).part[7], t8 asm("v24") = (s).part[8],     \
                      t9 asm("v25") = (s).part[9], t10 asm("v26") = (s).part[10], t11 asm("v27") = (s).part[11], \
                      t12 asm("v28") = (s).part[12], t13 asm("v29") = (s).part[13], t14 asm("v30") = (s).part[14], \
                      t15 asm("v31") = (s).part[15]
#define VEMO_SBOX_OPERANDS \
  "w"(t0), "w"(t1), "w"(t2), "w"(t3), "w"(t4), "w"(t5), "w"(t6), "w"(t7), "w"(t8), "w"(t9), "w"(t10), "w"(t11), \
      "w"(t12), "w"(t13), "w"(t14), "w"(t15)

// Every byte of `index` replaced by its S-box entry. The serial path uses only the low
// four bytes. One asm statement that reads all sixteen table registers, so that its
// result (early clobber) never lands in one of them.
__attribute__((always_inline)) inline uint8x16_t substitute(const Sbox& s, uint8x16_t index) {
  VEMO_SBOX_REGISTERS(s);
  const uint8x16_t quarterStep = vdupq_n_u8(64);
  uint8x16_t out;
  __asm__(
      "tbl %[out].16b, {v16.16b - v19.16b}, %[index].16b\n\t"
      "sub %[index].16b, %[index].16b, %[step].16b\n\t"
      "tbx %[out].16b, {v20.16b - v23.16b}, %[index].16b\n\t"
      "sub %[index].16b, %[index].16b, %[step].16b\n\t"
      "tbx %[out].16b, {v24.16b - v27.16b}, %[index].16b\n\t"
      "sub %[index].16b, %[index].16b, %[step].16b\n\t"
      "tbx %[out].16b, {v28.16b - v31.16b}, %[index].16b"
      : [out] "=&w"(out), [index] "+w"(index)
      : [step] "w"(quarterStep), VEMO_SBOX_OPERANDS);
  return out;
}

// The four bytes of one word.
__attribute__((always_inline)) inline uint32_t substituteWord(const Sbox& s, uint32_t word) {
  return vgetq_lane_u32(vreinterpretq_u32_u8(substitute(s, vreinterpretq_u8_u32(vdupq_n_u32(word)))), 0);
}

// ---- The linear transform ------------------------------------------------------------------
//
// L(B) = B ^ B<<<2 ^ B<<<10 ^ B<<<18 ^ B<<<24 is computed as D<<<24 ^ C<<<2 with
// D = B ^ B<<<8 and C = D ^ B<<<16: still four rotations, but three of them by whole
// bytes, which in a vector are byte permutations (TBL, REV32); in a general register
// every rotation comes free with its EOR.

uint32_t rotl(uint32_t x, int n) { return x << n | x >> (32 - n); }

// Emits no instruction; the compiler must take the value as it stands, in a general
// register. Keeps it from regrouping the XORs around it, which would cost a rotation.
uint32_t opaque(uint32_t v) {
  __asm__("" : "+r"(v));
  return v;
}

// X0 ^ L(B), one word: four EORs, each with its rotation. (B is taken from the vector
// register once; without opaque() GCC moves it twice.)
__attribute__((always_inline)) inline uint32_t mixWord(uint32_t x0, uint32_t b) {
  b = opaque(b);
  const uint32_t d = b ^ rotl(b, 8);
  const uint32_t c = d ^ rotl(b, 16);
  return opaque(x0 ^ rotl(d, 24)) ^ rotl(c, 2);
}

// Lane byte order is the processor's (least significant first): rotating a lane left by
// 8 takes its bytes 3, 0, 1, 2; by 24, its bytes 1, 2, 3, 0.
struct Rotations {
  uint8x16_t by8 = {3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14};
  uint8x16_t by24 = {1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12};
};

__attribute__((always_inline)) inline uint32x4_t permute(uint32x4_t x, uint8x16_t bytes) {
  return vreinterpretq_u32_u8(vqtbl1q_u8(vreinterpretq_u8_u32(x), bytes));
}

// X0 ^ L(B), four lanes.
__attribute__((always_inline)) inline uint32x4_t mixLanes(const Rotations& r, uint32x4_t x0, uint32x4_t b) {
  const uint32x4_t d = veorq_u32(b, permute(b, r.by8));
  const uint32x4_t c = veorq_u32(d, vreinterpretq_u32_u16(vrev32q_u16(vreinterpretq_u16_u32(b))));
  const uint32x4_t cBy2 = vsriq_n_u32(vshlq_n_u32(c, 2), c, 30);
  return veorq_u32(x0, veorq_u32(permute(d, r.by24), cBy2));
}

// ---- Four or eight blocks ------------------------------------------------------------------

// x[w][set]: word w of the four blocks of one set (block k of the set in lane k), read
// big-endian, as the rounds use it.
template <int kSets>
struct Words {
  uint32x4_t x[4][kSets];
};

// Calls step(0) .. step(kSets - 1). Constant indexes keep the words in registers where a
// loop would not be unrolled (GCC at -O2).
template <int kSets, typename Step>
__attribute__((always_inline)) inline void eachSet(Step step) {
  static_assert(kSets == 1 || kSets == 2, "one or two sets of four blocks");
  step(0);
  if constexpr (kSets == 2) step(1);
}

__attribute__((always_inline)) inline uint32x4_t byteSwapped(uint32x4_t x) {
  return vreinterpretq_u32_u8(vrev32q_u8(vreinterpretq_u8_u32(x)));
}

// LD4 splits four blocks into their four words, REV32 reads each word big-endian.
template <int kSets>
__attribute__((always_inline)) inline Words<kSets> loadWords(const unsigned char* in) {
  Words<kSets> w;
  eachSet<kSets>([&](int set) {
    const uint32x4x4_t raw = vld4q_u32(reinterpret_cast<const uint32_t*>(in + 4 * kBlockSize * set));
    w.x[0][set] = byteSwapped(raw.val[0]);
    w.x[1][set] = byteSwapped(raw.val[1]);
    w.x[2][set] = byteSwapped(raw.val[2]);
    w.x[3][set] = byteSwapped(raw.val[3]);
  });
  return w;
}

// The output words of one set as bytes in memory order, X35, X34, X33, X32 (the reverse
// transform R), each big-endian; ST4 puts them back block by block.
template <int kSets>
__attribute__((always_inline)) inline uint32x4x4_t outputBytes(const Words<kSets>& w, int set) {
  return uint32x4x4_t{{byteSwapped(w.x[3][set]), byteSwapped(w.x[2][set]), byteSwapped(w.x[1][set]),
                       byteSwapped(w.x[0][set])}};
}

// Round key rk(i) in every lane; `key` moves on to rk(i + 1). One LD1R that steps its own
// address: left to itself, Clang adds an address computation for every key.
__attribute__((always_inline)) inline uint32x4_t nextRoundKey(const unsigned long*& key) {
  uint32x4_t k;
  __asm__("ld1r {%[k].4s}, [%[key]], %[step]" : [k] "=w"(k), [key] "+r"(key) : [step] "r"(sizeof *key), "m"(*key));
  return k;
}

// X(i0) ^= T(X(i1) ^ X(i2) ^ X(i3) ^ rk) in every lane: for one set, substitute() and
// mixLanes(); for two, the same steps in two asm statements, the two sets' instructions
// alternating. Left to itself, Clang interleaves the sets further than the sixteen
// registers beside the table allow and spills in every round (about 5% of the
// instructions). Here what a round holds is fixed: the table, the eight words, rk, the
// quarter step, the two rotations and four working registers, all 32 of them.
template <int kSets>
__attribute__((always_inline)) inline void applyRound(const Sbox& s, const Rotations& r, Words<kSets>& w, int i0,
                                                      int i1, int i2, int i3, uint32x4_t rk) {
  if constexpr (kSets == 1) {
    const uint32x4_t t = veorq_u32(veorq_u32(w.x[i1][0], w.x[i2][0]), veorq_u32(w.x[i3][0], rk));
    const uint32x4_t b = vreinterpretq_u32_u8(substitute(s, vreinterpretq_u8_u32(t)));
    w.x[i0][0] = mixLanes(r, w.x[i0][0], b);
  } else {
    VEMO_SBOX_REGISTERS(s);
    const uint8x16_t quarterStep = vdupq_n_u8(64);
    uint32x4_t b0, b1, u0, u1;
    // T's input, then its S-box lookup as in substitute(): b0, b1.
    __asm__(
        "eor %[u0].16b, %[a0].16b, %[c0].16b\n\t"
        "eor %[u1].16b, %[a1].16b, %[c1].16b\n\t"
        "eor %[b0].16b, %[e0].16b, %[rk].16b\n\t"
        "eor %[b1].16b, %[e1].16b, %[rk].16b\n\t"
        "eor %[u0].16b, %[u0].16b, %[b0].16b\n\t"
        "eor %[u1].16b, %[u1].16b, %[b1].16b\n\t"
        "tbl %[b0].16b, {v16.16b - v19.16b}, %[u0].16b\n\t"
        "tbl %[b1].16b, {v16.16b - v19.16b}, %[u1].16b\n\t"
        "sub %[u0].16b, %[u0].16b, %[step].16b\n\t"
        "sub %[u1].16b, %[u1].16b, %[step].16b\n\t"
        "tbx %[b0].16b, {v20.16b - v23.16b}, %[u0].16b\n\t"
        "tbx %[b1].16b, {v20.16b - v23.16b}, %[u1].16b\n\t"
        "sub %[u0].16b, %[u0].16b, %[step].16b\n\t"
        "sub %[u1].16b, %[u1].16b, %[step].16b\n\t"
        "tbx %[b0].16b, {v24.16b - v27.16b}, %[u0].16b\n\t"
        "tbx %[b1].16b, {v24.16b - v27.16b}, %[u1].16b\n\t"
        "sub %[u0].16b, %[u0].16b, %[step].16b\n\t"
        "sub %[u1].16b, %[u1].16b, %[step].16b\n\t"
        "tbx %[b0].16b, {v28.16b - v31.16b}, %[u0].16b\n\t"
        "tbx %[b1].16b, {v28.16b - v31.16b}, %[u1].16b"
        : [b0] "=&w"(b0), [b1] "=&w"(b1), [u0] "=&w"(u0), [u1] "=&w"(u1)
        : [a0] "w"(w.x[i1][0]), [c0] "w"(w.x[i2][0]), [e0] "w"(w.x[i3][0]), [a1] "w"(w.x[i1][1]),
          [c1] "w"(w.x[i2][1]), [e1] "w"(w.x[i3][1]), [rk] "w"(rk), [step] "w"(quarterStep), VEMO_SBOX_OPERANDS);
    // X0 ^= L(B) as in mixLanes(): D = B ^ B<<<8 in u, C = D ^ B<<<16 in b, then D<<<24 and
    // C<<<2 into X0.
    __asm__(
        "tbl %[u0].16b, {%[b0].16b}, %[by8].16b\n\t"
        "tbl %[u1].16b, {%[b1].16b}, %[by8].16b\n\t"
        "eor %[u0].16b, %[u0].16b, %[b0].16b\n\t"
        "eor %[u1].16b, %[u1].16b, %[b1].16b\n\t"
        "rev32 %[b0].8h, %[b0].8h\n\t"
        "rev32 %[b1].8h, %[b1].8h\n\t"
        "eor %[b0].16b, %[b0].16b, %[u0].16b\n\t"
        "eor %[b1].16b, %[b1].16b, %[u1].16b\n\t"
        "tbl %[u0].16b, {%[u0].16b}, %[by24].16b\n\t"
        "tbl %[u1].16b, {%[u1].16b}, %[by24].16b\n\t"
        "eor %[x0].16b, %[x0].16b, %[u0].16b\n\t"
        "eor %[x1].16b, %[x1].16b, %[u1].16b\n\t"
        "shl %[u0].4s, %[b0].4s, #2\n\t"
        "shl %[u1].4s, %[b1].4s, #2\n\t"
        "sri %[u0].4s, %[b0].4s, #30\n\t"
        "sri %[u1].4s, %[b1].4s, #30\n\t"
        "eor %[x0].16b, %[x0].16b, %[u0].16b\n\t"
        "eor %[x1].16b, %[x1].16b, %[u1].16b"
        : [x0] "+w"(w.x[i0][0]), [x1] "+w"(w.x[i0][1]), [b0] "+w"(b0), [b1] "+w"(b1), [u0] "=&w"(u0), [u1] "=&w"(u1)
        : [by8] "w"(r.by8), [by24] "w"(r.by24));
  }
}

template <int kSets>
__attribute__((always_inline)) inline void cryptWords(const Sbox& s, const unsigned long* rk, Words<kSets>& w) {
  const Rotations r;
  for (const unsigned long* key = rk; key != rk + kRounds;) {
    applyRound(s, r, w, 0, 1, 2, 3, nextRoundKey(key));
    applyRound(s, r, w, 1, 2, 3, 0, nextRoundKey(key));
    applyRound(s, r, w, 2, 3, 0, 1, nextRoundKey(key));
    applyRound(s, r, w, 3, 0, 1, 2, nextRoundKey(key));
  }
}

// 4 * kSets blocks from `in` to `out`, which may be `in`.
template <int kSets>
void cryptGroup(const Sbox& s, const unsigned long* rk, const unsigned char* in, unsigned char* out) {
  Words<kSets> w = loadWords<kSets>(in);
  cryptWords(s, rk, w);
  eachSet<kSets>([&](int set) {
    vst4q_u32(reinterpret_cast<uint32_t*>(out + 4 * kBlockSize * set), outputBytes(w, set));
  });
}

// CBC decryption of 4 * kSets blocks: each output block is XORed with the ciphertext block
// before it, `chain` for the first. Those come in the transposed layout of the words
// (block k - 1 of each lane by EXT of the ciphertext's words, read again with LD4), so
// the XOR is done before ST4. The ciphertext of a set is read before its output is
// written, which is all that `out` == `in` needs; `chain` ends as the last block read.
//
// That last step is one asm statement over v0..v7: LD4 and ST4 take four registers in a
// row, and Clang, asked for two sets of them beside the table and the eight words, spills
// and reloads whole quadruples (some 60 instructions a group).
#define VEMO_CHAIN_FIRST_SET                          \
  "ld4r {v0.4s - v3.4s}, [%[chain]]\n\t"               \
  "ld4 {v4.4s - v7.4s}, [%[in]]\n\t"                   \
  "ext v0.16b, v0.16b, v4.16b, #12\n\t"                \
  "ext v1.16b, v1.16b, v5.16b, #12\n\t"                \
  "ext v2.16b, v2.16b, v6.16b, #12\n\t"                \
  "ext v3.16b, v3.16b, v7.16b, #12\n\t"                \
  "rev32 %[w3a].16b, %[w3a].16b\n\t"                   \
  "rev32 %[w2a].16b, %[w2a].16b\n\t"                   \
  "rev32 %[w1a].16b, %[w1a].16b\n\t"                   \
  "rev32 %[w0a].16b, %[w0a].16b\n\t"                   \
  "eor v0.16b, v0.16b, %[w3a].16b\n\t"                 \
  "eor v1.16b, v1.16b, %[w2a].16b\n\t"                 \
  "eor v2.16b, v2.16b, %[w1a].16b\n\t"                 \
  "eor v3.16b, v3.16b, %[w0a].16b\n\t"                 \
  "st4 {v0.4s - v3.4s}, [%[out]]\n\t"
template <int kSets>
void decryptGroup(const Sbox& s, const unsigned long* rk, uint32_t chain[4], const unsigned char* in,
                  unsigned char* out) {
  Words<kSets> w = loadWords<kSets>(in);
  cryptWords(s, rk, w);
  auto& input = *reinterpret_cast<const unsigned char(*)[4 * kBlockSize * kSets]>(in);
  auto& output = *reinterpret_cast<unsigned char(*)[4 * kBlockSize * kSets]>(out);
  auto& chainBlock = *reinterpret_cast<uint32_t(*)[4]>(chain);
  if constexpr (kSets == 1) {
    __asm__(VEMO_CHAIN_FIRST_SET "st4 {v4.s - v7.s}[3], [%[chain]]"
            : "=m"(output), "+m"(chainBlock), [w0a] "+w"(w.x[0][0]), [w1a] "+w"(w.x[1][0]),
              [w2a] "+w"(w.x[2][0]), [w3a] "+w"(w.x[3][0])
            : "m"(input), [chain] "r"(chain), [in] "r"(in), [out] "r"(out)
            : "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7");
  } else {
    __asm__(VEMO_CHAIN_FIRST_SET
            "ld4 {v0.4s - v3.4s}, [%[in1]]\n\t"
            "ext v4.16b, v4.16b, v0.16b, #12\n\t"
            "ext v5.16b, v5.16b, v1.16b, #12\n\t"
            "ext v6.16b, v6.16b, v2.16b, #12\n\t"
            "ext v7.16b, v7.16b, v3.16b, #12\n\t"
            "st4 {v0.s - v3.s}[3], [%[chain]]\n\t"
            "rev32 %[w3b].16b, %[w3b].16b\n\t"
            "rev32 %[w2b].16b, %[w2b].16b\n\t"
            "rev32 %[w1b].16b, %[w1b].16b\n\t"
            "rev32 %[w0b].16b, %[w0b].16b\n\t"
            "eor v4.16b, v4.16b, %[w3b].16b\n\t"
            "eor v5.16b, v5.16b, %[w2b].16b\n\t"
            "eor v6.16b, v6.16b, %[w1b].16b\n\t"
            "eor v7.16b, v7.16b, %[w0b].16b\n\t"
            "st4 {v4.4s - v7.4s}, [%[out1]]"
            : "=m"(output), "+m"(chainBlock), [w0a] "+w"(w.x[0][0]), [w1a] "+w"(w.x[1][0]),
              [w2a] "+w"(w.x[2][0]), [w3a] "+w"(w.x[3][0]), [w0b] "+w"(w.x[0][1]), [w1b] "+w"(w.x[1][1]),
              [w2b] "+w"(w.x[2][1]), [w3b] "+w"(w.x[3][1])
            : "m"(input), [chain] "r"(chain), [in] "r"(in), [out] "r"(out), [in1] "r"(in + 4 * kBlockSize),
              [out1] "r"(out + 4 * kBlockSize)
            : "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7");
  }
}
#undef VEMO_CHAIN_FIRST_SET

// ---- One block -----------------------------------------------------------------------------

// Two round keys in a row, read whole: Clang narrows a 64-bit element it reads only the
// low half of to a 32-bit load, and two such loads 8 bytes apart cannot form one LDP.
struct KeyPair {
  uint32_t a, b;
};

__attribute__((always_inline)) inline KeyPair keyPair(const unsigned long* rk) {
  unsigned long a = rk[0], b = rk[1];
  __asm__("" : "+r"(a), "+r"(b));
  return {static_cast<uint32_t>(a), static_cast<uint32_t>(b)};
}

// X0..X3 in, X32..X35 out. Two rounds in a row share X(i+2) ^ X(i+3). Unrolled whole
// (about 2 KB of code): without the loop its counter and branch go, and the round keys
// load in pairs, 6% of the instructions of a block.
__attribute__((always_inline)) inline void cryptSerial(const Sbox& s, const unsigned long* rk, uint32_t& x0,
                                                       uint32_t& x1, uint32_t& x2, uint32_t& x3) {
#pragma GCC unroll 8
  for (int i = 0; i < kRounds; i += 4) {
    const KeyPair first = keyPair(rk + i), second = keyPair(rk + i + 2);
    uint32_t shared = x2 ^ x3;
    x0 = mixWord(x0, substituteWord(s, x1 ^ shared ^ first.a));
    x1 = mixWord(x1, substituteWord(s, shared ^ x0 ^ first.b));
    shared = x0 ^ x1;
    x2 = mixWord(x2, substituteWord(s, x3 ^ shared ^ second.a));
    x3 = mixWord(x3, substituteWord(s, shared ^ x2 ^ second.b));
  }
}

void cryptOne(const Sbox& s, const unsigned long* rk, const unsigned char* in, unsigned char* out) {
  uint32_t x0 = load32(in), x1 = load32(in + 4), x2 = load32(in + 8), x3 = load32(in + 12);
  cryptSerial(s, rk, x0, x1, x2, x3);
  storeBlock(out, x3, x2, x1, x0);
}

// One to three blocks: two or three as a set of four in a zeroed local copy, one on its own.
void cryptFew(const Sbox& s, const unsigned long* rk, const unsigned char* in, unsigned char* out, size_t count) {
  if (count == 1) {
    cryptOne(s, rk, in, out);
    return;
  }
  SecretArray<unsigned char, 4 * kBlockSize> group{};
  std::memcpy(group.data, in, count * kBlockSize);
  cryptGroup<1>(s, rk, group.data, group.data);
  std::memcpy(out, group.data, count * kBlockSize);
}

// ---- The four functions of the path ---------------------------------------------------------

// The key schedule: K(i+4) = K(i) ^ T'(K(i+1) ^ K(i+2) ^ K(i+3) ^ CK(i)), T' = L'(tau(.)), with
// tau looked up in the registers as in the rounds.
void expandKey(unsigned long round_keys[kRounds], const unsigned char key[16]) {
  const Sbox s = loadSbox();
  uint32_t k0 = load32(key) ^ kFk[0], k1 = load32(key + 4) ^ kFk[1];
  uint32_t k2 = load32(key + 8) ^ kFk[2], k3 = load32(key + 12) ^ kFk[3];
  for (int i = 0; i < kRounds; ++i) {
    const uint32_t b = substituteWord(s, k1 ^ k2 ^ k3 ^ kCk[i]);
    const uint32_t next = k0 ^ b ^ rotl(b, 13) ^ rotl(b, 23);
    round_keys[i] = next;
    k0 = k1;
    k1 = k2;
    k2 = k3;
    k3 = next;
  }
}

void cryptBlocks(const unsigned long round_keys[kRounds], const unsigned char* in, unsigned char* out,
                 size_t count) {
  if (count == 0) return;
  const Sbox s = loadSbox();
  for (; count >= 8; count -= 8) {
    cryptGroup<2>(s, round_keys, in, out);
    in += 8 * kBlockSize;
    out += 8 * kBlockSize;
  }
  if (count >= 4) {
    cryptGroup<1>(s, round_keys, in, out);
    count -= 4;
    in += 4 * kBlockSize;
    out += 4 * kBlockSize;
  }
  if (count > 0) cryptFew(s, round_keys, in, out, count);
}

void encryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                unsigned char* out, size_t count) {
  const Sbox s = loadSbox();
  uint32_t c0 = load32(iv), c1 = load32(iv + 4), c2 = load32(iv + 8), c3 = load32(iv + 12);
  for (; count > 0; --count) {
    uint32_t x0 = load32(in) ^ c0, x1 = load32(in + 4) ^ c1, x2 = load32(in + 8) ^ c2, x3 = load32(in + 12) ^ c3;
    cryptSerial(s, round_keys, x0, x1, x2, x3);
    // The ciphertext after R, X35, X34, X33, X32, is also the next chaining value.
    c0 = x3, c1 = x2, c2 = x1, c3 = x0;
    storeBlock(out, c0, c1, c2, c3);
    in += kBlockSize;
    out += kBlockSize;
  }
  storeBlock(iv, c0, c1, c2, c3);
}

void decryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                unsigned char* out, size_t count) {
  if (count == 0) return;
  const Sbox s = loadSbox();
  uint32_t chain[4];  // the chaining block's bytes, as the words LD4R reads
  std::memcpy(chain, iv, kBlockSize);
  for (; count >= 8; count -= 8) {
    decryptGroup<2>(s, round_keys, chain, in, out);
    in += 8 * kBlockSize;
    out += 8 * kBlockSize;
  }
  if (count >= 4) {
    decryptGroup<1>(s, round_keys, chain, in, out);
    count -= 4;
    in += 4 * kBlockSize;
    out += 4 * kBlockSize;
  }
  if (count > 0) {
    // The last one to three blocks: decrypted apart from their ciphertext, then chained.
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

#undef VEMO_SBOX_OPERANDS
#undef VEMO_SBOX_REGISTERS

// The stack written, measured (Sm4PathLoopTest; Path::stack), the same at every length: 72
// bytes for the key schedule, 624 for ECB, 72 for CBC encryption, 736 for CBC decryption.
constexpr Path::StackUse kStackWritten = {256, {768, 768}, {256, 256}, {896, 896}};
const Path kNeonPath = {"neon", true, 0, expandKey, cryptBlocks, encryptCbc, decryptCbc, kStackWritten};

}  // namespace vemo::sm4

#endif
