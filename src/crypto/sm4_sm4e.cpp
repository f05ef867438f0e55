// The SM4-instruction path (kSm4ePath, sm4_internal.h), for AArch64 CPUs with the optional
// Armv8.2 SM4 extension: SM4E runs four rounds of one block, SM4EKEY four steps of the key
// schedule. Constant-time by construction (no table anywhere). Run only where the kernel
// reports the extension (sm4_paths.cpp).
//
// This file alone is compiled for armv8.2-a+sm4 (src/crypto/CMakeLists.txt), the rest of the
// library for baseline Armv8.0. So it includes nothing but arm_neon.h's always-inline
// intrinsics, sm4_internal.h's declarations and base/secret_array.h (its destructor is always
// inlined, a call of the out-of-line wipe): an inline function of a shared header emitted
// here could be the copy the linker keeps for the whole library, and would then carry Armv8.2
// instructions to every CPU.
//
// Words in a vector: lane i holds X(i) as a number (the instructions' layout), so a block's
// bytes go in through REV32 and come out, after the reverse transform R (X35, X34, X33,
// X32, each most significant byte first), as the vector's sixteen bytes in reverse order.
#include "crypto/sm4_internal.h"

#if defined(__aarch64__)

#include <arm_neon.h>

#include "base/secret_array.h"

#if !defined(__ARM_FEATURE_SM4)
#error "sm4_sm4e.cpp must be compiled with the SM4 extension (-march=armv8.2-a+sm4)"
#endif

namespace vemo::sm4 {
namespace {

// The 32 round keys, four to a vector, in the order SM4E takes them; wiped when they go.
struct RoundKeys {
  uint32x4_t quad[kRounds / 4];
  ~RoundKeys() { wipe(quad, sizeof quad); }
};

// The low halves of the context's 64-bit elements: LD2 splits them from the high halves.
__attribute__((always_inline)) inline RoundKeys loadRoundKeys(const unsigned long* rk) {
  RoundKeys keys;
#pragma GCC unroll 8
  for (int i = 0; i < kRounds / 4; ++i) keys.quad[i] = vld2q_u32(reinterpret_cast<const uint32_t*>(rk + 4 * i)).val[0];
  return keys;
}

__attribute__((always_inline)) inline uint32x4_t loadWords(const unsigned char* in) {
  return vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(in)));
}

// The output block of X32..X35: all sixteen bytes reversed.
__attribute__((always_inline)) inline uint8x16_t outputBytes(uint32x4_t x) {
  const uint8x16_t reversed = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  return vqtbl1q_u8(vreinterpretq_u8_u32(x), reversed);
}

// Loops over rounds and blocks are unrolled whole (GCC at -O2 would not), so that the
// round keys stay in eight registers and each SM4E is one instruction.
__attribute__((always_inline)) inline uint32x4_t rounds(const RoundKeys& k, uint32x4_t x) {
#pragma GCC unroll 8
  for (int i = 0; i < kRounds / 4; ++i) x = vsm4eq_u32(x, k.quad[i]);
  return x;
}

void expandKey(unsigned long round_keys[kRounds], const unsigned char key[16]) {
  uint32x4_t k = veorq_u32(loadWords(key), vld1q_u32(kFk));
#pragma GCC unroll 8
  for (int i = 0; i < kRounds / 4; ++i) {
    k = vsm4ekeyq_u32(k, vld1q_u32(kCk + 4 * i));
    vst1q_u64(reinterpret_cast<uint64_t*>(round_keys + 4 * i), vmovl_u32(vget_low_u32(k)));
    vst1q_u64(reinterpret_cast<uint64_t*>(round_keys + 4 * i + 2), vmovl_high_u32(k));
  }
}

// Eight blocks in flight hide SM4E's latency; the rest one at a time.
void cryptBlocks(const unsigned long round_keys[kRounds], const unsigned char* in, unsigned char* out,
                 size_t count) {
  const RoundKeys k = loadRoundKeys(round_keys);
  constexpr size_t kGroup = 8;
  for (; count >= kGroup; count -= kGroup) {
    uint32x4_t x[kGroup];
#pragma GCC unroll 8
    for (size_t b = 0; b < kGroup; ++b) x[b] = loadWords(in + b * kBlockSize);
#pragma GCC unroll 8
    for (int i = 0; i < kRounds / 4; ++i) {
#pragma GCC unroll 8
      for (size_t b = 0; b < kGroup; ++b) x[b] = vsm4eq_u32(x[b], k.quad[i]);
    }
#pragma GCC unroll 8
    for (size_t b = 0; b < kGroup; ++b) vst1q_u8(out + b * kBlockSize, outputBytes(x[b]));
    in += kGroup * kBlockSize;
    out += kGroup * kBlockSize;
  }
  for (; count > 0; --count) {
    vst1q_u8(out, outputBytes(rounds(k, loadWords(in))));
    in += kBlockSize;
    out += kBlockSize;
  }
}

void encryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                unsigned char* out, size_t count) {
  const RoundKeys k = loadRoundKeys(round_keys);
  uint8x16_t chain = vld1q_u8(iv);
  const auto encryptOne = [&](size_t b) {
    const uint8x16_t mixed = veorq_u8(vld1q_u8(in + b * kBlockSize), chain);
    chain = outputBytes(rounds(k, vreinterpretq_u32_u8(vrev32q_u8(mixed))));
    vst1q_u8(out + b * kBlockSize, chain);
  };
  // Four blocks per turn of the loop: its counter, pointers and branch cost as much as a
  // third of a block's work each turn.
  for (; count >= 4; count -= 4) {
    encryptOne(0);
    encryptOne(1);
    encryptOne(2);
    encryptOne(3);
    in += 4 * kBlockSize;
    out += 4 * kBlockSize;
  }
  for (; count > 0; --count) {
    encryptOne(0);
    in += kBlockSize;
    out += kBlockSize;
  }
  vst1q_u8(iv, chain);
}

// Eight blocks at a time; each ciphertext block is in a register before any output is
// written, since `out` may be `in`.
void decryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                unsigned char* out, size_t count) {
  const RoundKeys k = loadRoundKeys(round_keys);
  uint8x16_t chain = vld1q_u8(iv);
  constexpr size_t kGroup = 8;
  for (; count >= kGroup; count -= kGroup) {
    uint8x16_t cipher[kGroup];
    uint32x4_t x[kGroup];
#pragma GCC unroll 8
    for (size_t b = 0; b < kGroup; ++b) {
      cipher[b] = vld1q_u8(in + b * kBlockSize);
      x[b] = vreinterpretq_u32_u8(vrev32q_u8(cipher[b]));
    }
#pragma GCC unroll 8
    for (int i = 0; i < kRounds / 4; ++i) {
#pragma GCC unroll 8
      for (size_t b = 0; b < kGroup; ++b) x[b] = vsm4eq_u32(x[b], k.quad[i]);
    }
    vst1q_u8(out, veorq_u8(outputBytes(x[0]), chain));
#pragma GCC unroll 8
    for (size_t b = 1; b < kGroup; ++b) vst1q_u8(out + b * kBlockSize, veorq_u8(outputBytes(x[b]), cipher[b - 1]));
    chain = cipher[kGroup - 1];
    in += kGroup * kBlockSize;
    out += kGroup * kBlockSize;
  }
  for (; count > 0; --count) {
    const uint8x16_t cipher = vld1q_u8(in);
    vst1q_u8(out, veorq_u8(outputBytes(rounds(k, vreinterpretq_u32_u8(vrev32q_u8(cipher)))), chain));
    chain = cipher;
    in += kBlockSize;
    out += kBlockSize;
  }
  vst1q_u8(iv, chain);
}

}  // namespace

// The stack written, measured (Sm4PathLoopTest; Path::stack), the same at every length: 72
// bytes for the key schedule, 224 for ECB, 192 for CBC encryption, 256 for CBC decryption.
constexpr Path::StackUse kStackWritten = {256, {384, 384}, {384, 384}, {384, 384}};
const Path kSm4ePath = {"sm4e", true, kSm4Instructions, expandKey, cryptBlocks, encryptCbc, decryptCbc, kStackWritten};

}  // namespace vemo::sm4

#endif
