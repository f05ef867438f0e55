// The NEON path for 32-bit ARM (kNeon32Path, sm4_internal.h), for every armeabi-v7a CPU
// (the ABI's code is built for NEON). Every block goes through exactly the steps of
// sm4_crypt_block: the same rounds, round keys, S-box and byte order; what differs is where
// the words are held and how the S-box is read. Constant-time: the S-box, in the key
// schedule too, is read whole, in the same order, whatever the key and the data, and looked
// up in registers (below).
//
// Bulk (ECB, CBC decryption) is sm4_neon32_impl.h's. One block at a time (CBC encryption,
// a lone block, the key schedule): its words in general registers, where a rotation is free
// as the shifted operand of an EOR, and only the S-box lookup in a vector register.
#include "crypto/sm4_internal.h"

#if defined(__arm__)

#include "crypto/big_endian.h"
#include "crypto/sm4_cbc_words.h"
#include "crypto/sm4_neon32_impl.h"

namespace vemo::sm4 {
namespace {

using crypto::load32;
using crypto::store32;

// ---- The S-box in registers --------------------------------------------------------------
//
// VTBL and VTBX look up bytes in a list of up to four D registers, 32 entries; an index
// beyond 31 gives 0 (VTBL) or leaves the byte as it was (VTBX). The table is read in eight
// chunks of 32 entries, each into four D registers from its fixed place in kSbox; lowered
// by 32q (mod 256), an index lies below 32 exactly when its entry is in chunk q, so looking
// it up in all eight chunks finds each byte's entry exactly once. Every chunk is read for
// every lookup, in the same order, so no address depends on the data or the key.
//
// The lookups are inline assembly over fixed registers: left to themselves, GCC and Clang
// copy four-register tables between registers and the stack around every lookup.

struct TableSbox {
  static constexpr int kSets = 2;
  // Every byte of t[0] .. t[kSets - 1]: each chunk, loaded once, serves all 2 * kSets D
  // registers before the next is loaded (into d16-d19, the only registers the statement
  // takes besides its operands).
  template <int kSets>
  __attribute__((always_inline)) void substitute(uint32x4_t (&t)[kSets]) const {
    const uint8x16_t step = vdupq_n_u8(32);
    const uint8_t* table = kSbox;
    if constexpr (kSets == 1) {
      uint8x16_t index = vreinterpretq_u8_u32(t[0]), out;
      __asm__(
          "vld1.8 {d16-d19}, [%[table]]!\n\t"
          "vtbl.8 %e[out], {d16-d19}, %e[index]\n\t"
          "vtbl.8 %f[out], {d16-d19}, %f[index]\n\t"
          ".rept 7\n\t"
          "vsub.i8 %q[index], %q[index], %q[step]\n\t"
          "vld1.8 {d16-d19}, [%[table]]!\n\t"
          "vtbx.8 %e[out], {d16-d19}, %e[index]\n\t"
          "vtbx.8 %f[out], {d16-d19}, %f[index]\n\t"
          ".endr"
          : [out] "=&w"(out), [index] "+w"(index), [table] "+r"(table)
          : [step] "w"(step), "m"(*reinterpret_cast<const uint8_t(*)[256]>(kSbox))
          : "d16", "d17", "d18", "d19");
      t[0] = vreinterpretq_u32_u8(out);
    } else {
      uint8x16_t index0 = vreinterpretq_u8_u32(t[0]), index1 = vreinterpretq_u8_u32(t[1]), out0, out1;
      __asm__(
          "vld1.8 {d16-d19}, [%[table]]!\n\t"
          "vtbl.8 %e[out0], {d16-d19}, %e[index0]\n\t"
          "vtbl.8 %f[out0], {d16-d19}, %f[index0]\n\t"
          "vtbl.8 %e[out1], {d16-d19}, %e[index1]\n\t"
          "vtbl.8 %f[out1], {d16-d19}, %f[index1]\n\t"
          ".rept 7\n\t"
          "vsub.i8 %q[index0], %q[index0], %q[step]\n\t"
          "vsub.i8 %q[index1], %q[index1], %q[step]\n\t"
          "vld1.8 {d16-d19}, [%[table]]!\n\t"
          "vtbx.8 %e[out0], {d16-d19}, %e[index0]\n\t"
          "vtbx.8 %f[out0], {d16-d19}, %f[index0]\n\t"
          "vtbx.8 %e[out1], {d16-d19}, %e[index1]\n\t"
          "vtbx.8 %f[out1], {d16-d19}, %f[index1]\n\t"
          ".endr"
          : [out0] "=&w"(out0), [out1] "=&w"(out1), [index0] "+w"(index0), [index1] "+w"(index1),
            [table] "+r"(table)
          : [step] "w"(step), "m"(*reinterpret_cast<const uint8_t(*)[256]>(kSbox))
          : "d16", "d17", "d18", "d19");
      t[0] = vreinterpretq_u32_u8(out0);
      t[1] = vreinterpretq_u32_u8(out1);
    }
  }

  void cryptOne(const unsigned long* rk, const unsigned char* in, unsigned char* out) const;
};

// The four bytes of one word (the key schedule).
uint32_t substituteWord(uint32_t w) {
  uint32x4_t t[1] = {vdupq_n_u32(w)};
  TableSbox().substitute<1>(t);
  return vgetq_lane_u32(t[0], 0);
}

uint32_t rotl(uint32_t x, int n) { return x << n | x >> (32 - n); }

// ---- One block ------------------------------------------------------------------------------
//
// X0..X3 in, X32..X35 out, all 32 rounds in one assembly statement, so that the table can
// stay in registers: chunks 0 to 5 in d8-d31 for the whole block, chunks 6 and 7 loaded in
// turn into d4-d7 in every round (six of eight chunks fit beside the index, result and step
// registers). A round: its input word from general registers (two rounds in a row share
// X(i+2) ^ X(i+3)), broadcast to d0; eight lookups into d1; back, and X(i) ^= L(B) as five
// EORs with rotated operands (B<<<2 is B ror 30, and so on).
#define VEMO_SM4_SBOX_AND_MIX(x)                \
  "vdup.32 d0, %[t]\n\t"                        \
  "vtbl.8 d1, {d8-d11}, d0\n\t"                 \
  "vsub.i8 d0, d0, d2\n\t"                      \
  "vtbx.8 d1, {d12-d15}, d0\n\t"                \
  "vsub.i8 d0, d0, d2\n\t"                      \
  "vtbx.8 d1, {d16-d19}, d0\n\t"                \
  "vsub.i8 d0, d0, d2\n\t"                      \
  "vtbx.8 d1, {d20-d23}, d0\n\t"                \
  "vsub.i8 d0, d0, d2\n\t"                      \
  "vtbx.8 d1, {d24-d27}, d0\n\t"                \
  "vsub.i8 d0, d0, d2\n\t"                      \
  "vtbx.8 d1, {d28-d31}, d0\n\t"                \
  "vld1.8 {d4-d7}, [%[chunk6]]!\n\t"            \
  "vsub.i8 d0, d0, d2\n\t"                      \
  "vtbx.8 d1, {d4-d7}, d0\n\t"                  \
  "vld1.8 {d4-d7}, [%[chunk6]], %[back]\n\t"    \
  "vsub.i8 d0, d0, d2\n\t"                      \
  "vtbx.8 d1, {d4-d7}, d0\n\t"                  \
  "vmov.32 %[t], d1[0]\n\t"                     \
  "eor " x ", " x ", %[t]\n\t"                  \
  "eor " x ", " x ", %[t], ror #30\n\t"         \
  "eor " x ", " x ", %[t], ror #22\n\t"         \
  "eor " x ", " x ", %[t], ror #14\n\t"         \
  "eor " x ", " x ", %[t], ror #8\n\t"

__attribute__((always_inline)) inline void cryptSerial(const unsigned long* rk, uint32_t& x0, uint32_t& x1,
                                                       uint32_t& x2, uint32_t& x3) {
  const uint8_t* table = kSbox;
  const uint8_t* chunk6 = kSbox + 6 * 32;  // moved on to chunk 7 and back in every round
  const unsigned long* key = rk;
  const int back = -32;
  uint32_t t, shared, k, n;
  __asm__(
      "vld1.8 {d8-d11}, [%[table]]!\n\t"
      "vld1.8 {d12-d15}, [%[table]]!\n\t"
      "vld1.8 {d16-d19}, [%[table]]!\n\t"
      "vld1.8 {d20-d23}, [%[table]]!\n\t"
      "vld1.8 {d24-d27}, [%[table]]!\n\t"
      "vld1.8 {d28-d31}, [%[table]]!\n\t"
      "vmov.i8 d2, #32\n\t"
      "mov %[n], #8\n"
      "1:\n\t"
      "eor %[shared], %[x2], %[x3]\n\t"
      "ldr %[k], [%[key]], #4\n\t"
      "eor %[t], %[x1], %[shared]\n\t"
      "eor %[t], %[t], %[k]\n\t"
      VEMO_SM4_SBOX_AND_MIX("%[x0]")
      "ldr %[k], [%[key]], #4\n\t"
      "eor %[t], %[x0], %[shared]\n\t"
      "eor %[t], %[t], %[k]\n\t"
      VEMO_SM4_SBOX_AND_MIX("%[x1]")
      "eor %[shared], %[x0], %[x1]\n\t"
      "ldr %[k], [%[key]], #4\n\t"
      "eor %[t], %[x3], %[shared]\n\t"
      "eor %[t], %[t], %[k]\n\t"
      VEMO_SM4_SBOX_AND_MIX("%[x2]")
      "ldr %[k], [%[key]], #4\n\t"
      "eor %[t], %[x2], %[shared]\n\t"
      "eor %[t], %[t], %[k]\n\t"
      VEMO_SM4_SBOX_AND_MIX("%[x3]")
      "subs %[n], %[n], #1\n\t"
      "bne 1b"
      : [x0] "+r"(x0), [x1] "+r"(x1), [x2] "+r"(x2), [x3] "+r"(x3), [t] "=&r"(t), [shared] "=&r"(shared),
        [k] "=&r"(k), [n] "=&r"(n), [key] "+r"(key), [table] "+r"(table), [chunk6] "+r"(chunk6)
      : [back] "r"(back), "m"(*reinterpret_cast<const uint8_t(*)[256]>(kSbox)),
        "m"(*reinterpret_cast<const unsigned long(*)[kRounds]>(rk))
      : "cc", "d0", "d1", "d2", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11", "d12", "d13", "d14", "d15", "d16",
        "d17", "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25", "d26", "d27", "d28", "d29", "d30", "d31");
}

#undef VEMO_SM4_SBOX_AND_MIX

void TableSbox::cryptOne(const unsigned long* rk, const unsigned char* in, unsigned char* out) const {
  uint32_t x0 = load32(in), x1 = load32(in + 4), x2 = load32(in + 8), x3 = load32(in + 12);
  cryptSerial(rk, x0, x1, x2, x3);
  store32(out, x3);
  store32(out + 4, x2);
  store32(out + 8, x1);
  store32(out + 12, x0);
}

// ---- The four functions of the path ---------------------------------------------------------

// The key schedule: K(i+4) = K(i) ^ T'(K(i+1) ^ K(i+2) ^ K(i+3) ^ CK(i)), T' = L'(tau(.)), with
// tau looked up in the registers as in the rounds.
void expandKey(unsigned long round_keys[kRounds], const unsigned char key[16]) {
  uint32_t k0 = load32(key) ^ kFk[0], k1 = load32(key + 4) ^ kFk[1];
  uint32_t k2 = load32(key + 8) ^ kFk[2], k3 = load32(key + 12) ^ kFk[3];
  for (int i = 0; i < kRounds; ++i) {
    const uint32_t b = substituteWord(k1 ^ k2 ^ k3 ^ kCk[i]);
    const uint32_t next = k0 ^ b ^ rotl(b, 13) ^ rotl(b, 23);
    round_keys[i] = next;
    k0 = k1;
    k1 = k2;
    k2 = k3;
    k3 = next;
  }
}

void encryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                unsigned char* out, size_t count) {
  encryptCbcWords<cryptSerial>(round_keys, iv, in, out, count);
}

}  // namespace

// The stack written, measured (Sm4PathLoopTest; Path::stack): 36 bytes for the key
// schedule, 400 for ECB on a short message and 484 on a longer one, 200 for CBC encryption,
// 880 for CBC decryption.
constexpr Path::StackUse kStackWritten = {256, {640, 640}, {384, 384}, {1024, 1024}};
const Path kNeon32Path = {"neon", true, 0, expandKey, cryptBlocksWith<TableSbox>, encryptCbc,
                          decryptCbcWith<TableSbox>, kStackWritten};

}  // namespace vemo::sm4

#endif
