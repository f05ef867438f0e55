// The 32-bit ARM path for ARMv8 cores running 32-bit code (kNeon32AesPath, sm4_internal.h):
// NEON with the AES and PMULL instructions, which such cores may have and report in
// AT_HWCAP2 (sm4_paths.cpp). This file alone is compiled for them (-march=armv8-a
// -mfpu=crypto-neon-fp-armv8, src/crypto/CMakeLists.txt); its code is in an anonymous
// namespace, and the headers it shares with the rest of the library give it only their
// own anonymous-namespace copies, data and declarations, and SecretArray, whose destructor
// (one call of wipe) is inlined: nothing here can become the copy the linker keeps for
// another file.
//
// The S-box without a table in memory, as on the AES-NI paths (sm4_aesni_impl.h): SM4's
// S-box is S(x) = out(SubBytes(in(x))) with two affine maps (sm4_aes_maps.h); AESE with a
// zero key is SubBytes(ShiftRows(state)), and each affine map is two VTBL lookups by
// nibble in 16-entry tables held in registers. So no memory address depends on the key or
// the data: the key schedule, the rounds and the chaining all run in registers, and the
// path is constant-time.
//
// Bulk (ECB, CBC decryption) is sm4_neon32_impl.h's, with this S-box. CBC encryption, one
// block after the other, keeps each word broadcast to the four lanes of a register in the
// input map's form, as the x86 paths do (sm4_x86_chain.h), and computes the linear
// transform with one carry-less multiplication (below).
#include "crypto/sm4_internal.h"

#if defined(__arm__)

#if !defined(__ARM_FEATURE_CRYPTO) && !defined(__ARM_FEATURE_AES)
#error "sm4_neon32_aes.cpp must be compiled with the AES instructions (-mfpu=crypto-neon-fp-armv8)"
#endif

#include "crypto/sm4_aes_maps.h"
#include "crypto/sm4_neon32_impl.h"

namespace vemo::sm4 {
namespace {

// ---- Affine maps by nibble ------------------------------------------------------------------

// map(x) = low[x & 15] ^ high[x >> 4] on every byte; `constant` is XORed into every
// entry of the low table (0 keeps the map as generated).
struct NibbleMap {
  uint8x8x2_t low, high;
  NibbleMap(const uint8_t* lowTable, const uint8_t* highTable, uint8_t constant = 0) {
    const uint8x16_t l = veorq_u8(vld1q_u8(lowTable), vdupq_n_u8(constant)), h = vld1q_u8(highTable);
    low = uint8x8x2_t{{vget_low_u8(l), vget_high_u8(l)}};
    high = uint8x8x2_t{{vget_low_u8(h), vget_high_u8(h)}};
  }
  __attribute__((always_inline)) uint8x8_t operator()(uint8x8_t x) const {
    return veor_u8(vtbl2_u8(low, vand_u8(x, vdup_n_u8(0x0f))), vtbl2_u8(high, vshr_n_u8(x, 4)));
  }
  __attribute__((always_inline)) uint8x16_t operator()(uint8x16_t x) const {
    const uint8x16_t l = vandq_u8(x, vdupq_n_u8(0x0f)), h = vshrq_n_u8(x, 4);
    return veorq_u8(vcombine_u8(vtbl2_u8(low, vget_low_u8(l)), vtbl2_u8(low, vget_high_u8(l))),
                    vcombine_u8(vtbl2_u8(high, vget_low_u8(h)), vtbl2_u8(high, vget_high_u8(h))));
  }
};

NibbleMap inputMap() { return NibbleMap(aes_maps::kInLow, aes_maps::kInHigh); }
NibbleMap outputMap() { return NibbleMap(aes_maps::kOutLow, aes_maps::kOutHigh); }

// Where AESE's ShiftRows leaves byte j of its input: byte (row r, column c), index r + 4c,
// moves to column c - r. VTBL indexes that take each byte back.
constexpr uint8_t shiftedFrom(int j) { return static_cast<uint8_t>(j % 4 + 4 * ((j / 4 - j % 4 + 4) % 4)); }
alignas(16) constexpr uint8_t kUnshift[16] = {shiftedFrom(0),  shiftedFrom(1),  shiftedFrom(2),  shiftedFrom(3),
                                              shiftedFrom(4),  shiftedFrom(5),  shiftedFrom(6),  shiftedFrom(7),
                                              shiftedFrom(8),  shiftedFrom(9),  shiftedFrom(10), shiftedFrom(11),
                                              shiftedFrom(12), shiftedFrom(13), shiftedFrom(14), shiftedFrom(15)};

// ---- Many blocks ----------------------------------------------------------------------------

// One set of four blocks to a group: the tables, the index registers and the words of two
// sets would not fit the sixteen Q registers. The substitution is one assembly statement:
// left to themselves, GCC and Clang copy VTBL's table and result halves between registers
// around every lookup. AESE's key operand is the 0x0f mask, whose XOR the input map's low
// table undoes beforehand (the S-box input must reach SubBytes as it is).
struct AesSbox {
  static constexpr int kSets = 1;
  uint8x16_t inLow, inHigh, outLow, outHigh, unshift, nibble;
  AesSbox()
      : inLow(veorq_u8(vld1q_u8(aes_maps::kInLow), vdupq_n_u8(0x0f))),
        inHigh(vld1q_u8(aes_maps::kInHigh)),
        outLow(vld1q_u8(aes_maps::kOutLow)),
        outHigh(vld1q_u8(aes_maps::kOutHigh)),
        unshift(vld1q_u8(kUnshift)),
        nibble(vdupq_n_u8(0x0f)) {}

  template <int kSetCount>
  __attribute__((always_inline)) void substitute(uint32x4_t (&t)[kSetCount]) const {
    static_assert(kSetCount == 1, "one set at a time");
    uint8x16_t x = vreinterpretq_u8_u32(t[0]), y, low, high;
    __asm__(
        "vand %q[low], %q[x], %q[nibble]\n\t"
        "vshr.u8 %q[high], %q[x], #4\n\t"
        "vtbl.8 %e[y], {%e[inLow], %f[inLow]}, %e[low]\n\t"
        "vtbl.8 %f[y], {%e[inLow], %f[inLow]}, %f[low]\n\t"
        "vtbl.8 %e[low], {%e[inHigh], %f[inHigh]}, %e[high]\n\t"
        "vtbl.8 %f[low], {%e[inHigh], %f[inHigh]}, %f[high]\n\t"
        "veor %q[y], %q[y], %q[low]\n\t"
        "aese.8 %q[y], %q[nibble]\n\t"
        "vand %q[low], %q[y], %q[nibble]\n\t"
        "vshr.u8 %q[high], %q[y], #4\n\t"
        "vtbl.8 %e[y], {%e[outLow], %f[outLow]}, %e[low]\n\t"
        "vtbl.8 %f[y], {%e[outLow], %f[outLow]}, %f[low]\n\t"
        "vtbl.8 %e[low], {%e[outHigh], %f[outHigh]}, %e[high]\n\t"
        "vtbl.8 %f[low], {%e[outHigh], %f[outHigh]}, %f[high]\n\t"
        "veor %q[y], %q[y], %q[low]\n\t"
        "vtbl.8 %e[x], {%e[y], %f[y]}, %e[unshift]\n\t"
        "vtbl.8 %f[x], {%e[y], %f[y]}, %f[unshift]"
        : [x] "+w"(x), [y] "=&w"(y), [low] "=&w"(low), [high] "=&w"(high)
        : [inLow] "w"(inLow), [inHigh] "w"(inHigh), [outLow] "w"(outLow), [outHigh] "w"(outHigh),
          [unshift] "w"(unshift), [nibble] "w"(nibble));
    t[0] = vreinterpretq_u32_u8(x);
  }

  void cryptOne(const unsigned long* rk, const unsigned char* in, unsigned char* out) const;
};

// ---- One block at a time ---------------------------------------------------------------------
//
// The words are kept as Y = in(X) ^ in(0), each broadcast to the four lanes of a Q register,
// so that a round's S-box input, Y(i+1) ^ Y(i+2) ^ Y(i+3) ^ in(rk(i)), goes to AESE as it
// is (a broadcast word passes ShiftRows unchanged). A round's output in that form is
//     p = in'(L(out(z))),  z = AESE's output, in' = in without its constant,
// and Y(i+4) = Y(i) ^ p. L is multiplication by 1 + x^2 + x^10 + x^18 + x^24 modulo
// x^32 + 1 over GF(2): with the word B in both halves of a D register, VMULL.P64 by that
// polynomial leaves L(B) in bits 32..63 of its product (the high half folded onto the low
// one by the copy above it). So a round is AESE, the output map, one VMULL.P64, the input
// map and a broadcast, and the next input is p ^ f with
//     f = Y(i) ^ Y(i+2) ^ Y(i+3) ^ in(rk(i+1)),
// ready before p: AESE takes p and f as its two operands and XORs them itself.

constexpr uint64_t kLinearTransform = 1 | 1u << 2 | 1u << 10 | 1u << 18 | 1u << 24;

// L(B) in lane 1, for the word B in both lanes of `b`.
__attribute__((always_inline)) inline uint8x8_t linearTransform(uint8x8_t b) {
  const uint8x8_t l = vcreate_u8(kLinearTransform);
  uint8x16_t product;
  __asm__("vmull.p64 %q0, %P1, %P2" : "=w"(product) : "w"(b), "w"(l));
  return vget_low_u8(product);
}

struct Chain {
  NibbleMap in = inputMap(), out = outputMap();
  NibbleMap inLinear = NibbleMap(aes_maps::kInLow, aes_maps::kInHigh, aes_maps::kInLow[0]);
  NibbleMap undo = NibbleMap(aes_maps::kUndoInLow, aes_maps::kUndoInHigh);

  // in(rk(0)) .. in(rk(31)), each a 32-bit word.
  void roundKeys(const unsigned long* rk, uint32_t keys[kRounds]) const {
    static_assert(sizeof(unsigned long) == 4, "32-bit ARM");
    for (int i = 0; i < kRounds; i += 4) {
      const uint8x16_t k = vreinterpretq_u8_u32(vld1q_u32(reinterpret_cast<const uint32_t*>(rk + i)));
      vst1q_u32(keys + i, vreinterpretq_u32_u8(in(k)));
    }
  }

  // One round: y0 (Y(i)) becomes Y(i+4), z becomes AESE's output for round i + 1 (when
  // `next`, the round key in(rk(i+1)), is given).
  __attribute__((always_inline)) void round(uint8x16_t& z, uint32x4_t& y0, uint32x4_t y2, uint32x4_t y3,
                                            const uint32_t* next) const {
    const uint8x8_t mixed = inLinear(linearTransform(out(vget_low_u8(z))));
    const uint32x4_t p = vdupq_lane_u32(vreinterpret_u32_u8(mixed), 1);
    if (next != nullptr) {
      const uint32x4_t f = veorq_u32(veorq_u32(y0, y2), veorq_u32(y3, vld1q_dup_u32(next)));
      z = vaeseq_u8(vreinterpretq_u8_u32(p), vreinterpretq_u8_u32(f));
    }
    y0 = veorq_u32(y0, p);
  }

  // The 32 rounds on the words `y` (Y(0) .. Y(3) in lanes 0 .. 3); gives Y(35), Y(34),
  // Y(33), Y(32) in lanes 0 .. 3, the reverse transform's order.
  __attribute__((always_inline)) uint32x4_t rounds(const uint32_t* keys, uint32x4_t y) const {
    uint32x4_t y0 = vdupq_lane_u32(vget_low_u32(y), 0), y1 = vdupq_lane_u32(vget_low_u32(y), 1);
    uint32x4_t y2 = vdupq_lane_u32(vget_high_u32(y), 0), y3 = vdupq_lane_u32(vget_high_u32(y), 1);
    uint8x16_t z = vaeseq_u8(vreinterpretq_u8_u32(veorq_u32(y1, y2)),
                             vreinterpretq_u8_u32(veorq_u32(y3, vld1q_dup_u32(keys))));
    for (int i = 0; i < kRounds - 4; i += 4) {
      round(z, y0, y2, y3, keys + i + 1);
      round(z, y1, y3, y0, keys + i + 2);
      round(z, y2, y0, y1, keys + i + 3);
      round(z, y3, y1, y2, keys + i + 4);
    }
    round(z, y0, y2, y3, keys + kRounds - 3);
    round(z, y1, y3, y0, keys + kRounds - 2);
    round(z, y2, y0, y1, keys + kRounds - 1);
    round(z, y3, y1, y2, nullptr);
    return vcombine_u32(vext_u32(vget_low_u32(y3), vget_low_u32(y2), 1),
                        vext_u32(vget_low_u32(y1), vget_low_u32(y0), 1));
  }

  // A block's 16 bytes as Y of its four words, and back.
  __attribute__((always_inline)) uint32x4_t toY(const unsigned char* block) const {
    return vreinterpretq_u32_u8(inLinear(vrev32q_u8(vld1q_u8(block))));
  }
  __attribute__((always_inline)) void store(unsigned char* block, uint32x4_t y) const {
    vst1q_u8(block, vrev32q_u8(undo(vreinterpretq_u8_u32(y))));
  }
};

void AesSbox::cryptOne(const unsigned long* rk, const unsigned char* in, unsigned char* out) const {
  const Chain chain;
  SecretArray<uint32_t, kRounds> keys;
  chain.roundKeys(rk, keys.data);
  chain.store(out, chain.rounds(keys.data, chain.toY(in)));
}

// ---- The four functions of the path ---------------------------------------------------------

// The key schedule: K(i+4) = K(i) ^ L'(tau(K(i+1) ^ K(i+2) ^ K(i+3) ^ CK(i))), tau through AESE.
void expandKey(unsigned long round_keys[kRounds], const unsigned char key[16]) {
  const NibbleMap in = inputMap(), out = outputMap();
  const uint32x4_t words = veorq_u32(vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(key))), vld1q_u32(kFk));
  uint32_t k0 = vgetq_lane_u32(words, 0), k1 = vgetq_lane_u32(words, 1);
  uint32_t k2 = vgetq_lane_u32(words, 2), k3 = vgetq_lane_u32(words, 3);
  for (int i = 0; i < kRounds; ++i) {
    const uint8x8_t mapped = in(vreinterpret_u8_u32(vdup_n_u32(k1 ^ k2 ^ k3 ^ kCk[i])));
    const uint8x16_t z = vaeseq_u8(vreinterpretq_u8_u32(vdupq_lane_u32(vreinterpret_u32_u8(mapped), 0)), vdupq_n_u8(0));
    const uint32_t b = vget_lane_u32(vreinterpret_u32_u8(out(vget_low_u8(z))), 0);
    const uint32_t next = k0 ^ b ^ (b << 13 | b >> 19) ^ (b << 23 | b >> 9);
    round_keys[i] = next;
    k0 = k1;
    k1 = k2;
    k2 = k3;
    k3 = next;
  }
}

void encryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                unsigned char* out, size_t count) {
  if (count == 0) return;
  const Chain chain;
  SecretArray<uint32_t, kRounds> keys;
  chain.roundKeys(round_keys, keys.data);
  // The chaining value stays in the Y form (the map is linear); only the stored ciphertext
  // leaves it.
  uint32x4_t chained = chain.toY(iv);
  for (; count > 0; --count) {
    chained = chain.rounds(keys.data, veorq_u32(chain.toY(in), chained));
    chain.store(out, chained);
    in += kBlockSize;
    out += kBlockSize;
  }
  chain.store(iv, chained);
}

}  // namespace

// The stack written, measured (Sm4PathLoopTest; Path::stack), the same at every length: 36
// bytes for the key schedule, 624 for ECB, 320 for CBC encryption, 872 for CBC decryption.
constexpr Path::StackUse kStackWritten = {256, {768, 768}, {512, 512}, {1024, 1024}};
const Path kNeon32AesPath = {"neon-aes", true, kArmAesAndPmull, expandKey, cryptBlocksWith<AesSbox>, encryptCbc,
                             decryptCbcWith<AesSbox>, kStackWritten};

}  // namespace vemo::sm4

#endif
