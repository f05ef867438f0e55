// The table-reading SM4 path of sm4_table_path.h: one block at a time, each S-box byte
// looked up in kSbox.
#include "sm4_table_path.h"

#include <cstddef>
#include <cstdint>

#include "crypto/big_endian.h"

namespace vemo::testing {
namespace {

using crypto::load32;
using crypto::store32;
using sm4::kBlockSize;
using sm4::kRounds;

// n must stay within 1 to 31: at 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
uint32_t rotl(uint32_t x, int n) { return x << n | x >> (32 - n); }

uint32_t tau(uint32_t t) {
  return uint32_t(sm4::kSbox[t >> 24]) << 24 | uint32_t(sm4::kSbox[(t >> 16) & 0xff]) << 16 |
         uint32_t(sm4::kSbox[(t >> 8) & 0xff]) << 8 | uint32_t(sm4::kSbox[t & 0xff]);
}

// For data rounds only: the key schedule shares tau but mixes its result with rotations by 13 and
// 23 instead.
uint32_t roundT(uint32_t t) {
  const uint32_t b = tau(t);
  return b ^ rotl(b, 2) ^ rotl(b, 10) ^ rotl(b, 18) ^ rotl(b, 24);
}

// Writes the keys in encryption order; decryption needs the same 32 keys reversed.
void expandKey(unsigned long round_keys[kRounds], const unsigned char key[16]) {
  uint32_t k[4];
  for (int i = 0; i < 4; ++i) k[i] = load32(key + 4 * i) ^ sm4::kFk[i];
  for (int i = 0; i < kRounds; ++i) {
    const uint32_t b = tau(k[1] ^ k[2] ^ k[3] ^ sm4::kCk[i]);
    const uint32_t next = k[0] ^ b ^ rotl(b, 13) ^ rotl(b, 23);
    round_keys[i] = next;
    k[0] = k[1], k[1] = k[2], k[2] = k[3], k[3] = next;
  }
}

void cryptBlock(const unsigned long* rk, const unsigned char* in, unsigned char* out) {
  uint32_t x[4];
  for (int i = 0; i < 4; ++i) x[i] = load32(in + 4 * i);
  for (int i = 0; i < kRounds; ++i) {
    // Overwriting the oldest word in place saves shifting the state: round 0 replaces x[0] from
    // x[1], x[2] and x[3], round 1 replaces x[1].
    x[i % 4] ^= roundT(x[(i + 1) % 4] ^ x[(i + 2) % 4] ^ x[(i + 3) % 4] ^ static_cast<uint32_t>(rk[i]));
  }
  // After 32 rounds x[3] is the newest word, and the output starts with it. This reversal lets the
  // same function decrypt when given reversed keys.
  for (int i = 0; i < 4; ++i) store32(out + 4 * i, x[3 - i]);
}

void xorInto(unsigned char* block, const unsigned char* with) {
  for (size_t i = 0; i < kBlockSize; ++i) block[i] ^= with[i];
}

void cryptBlocks(const unsigned long rk[kRounds], const unsigned char* in, unsigned char* out, size_t count) {
  for (size_t b = 0; b < count; ++b) cryptBlock(rk, in + b * kBlockSize, out + b * kBlockSize);
}

void encryptCbc(const unsigned long rk[kRounds], unsigned char iv[16], const unsigned char* in, unsigned char* out,
                size_t count) {
  for (size_t b = 0; b < count; ++b) {
    unsigned char block[kBlockSize];
    for (size_t i = 0; i < kBlockSize; ++i) block[i] = in[b * kBlockSize + i] ^ iv[i];
    cryptBlock(rk, block, out + b * kBlockSize);
    // The chaining value ends as the last ciphertext block, so a later call can continue the
    // message; a count of 0 leaves it unchanged.
    for (size_t i = 0; i < kBlockSize; ++i) iv[i] = out[b * kBlockSize + i];
  }
}

void decryptCbc(const unsigned long rk[kRounds], unsigned char iv[16], const unsigned char* in, unsigned char* out,
                size_t count) {
  for (size_t b = 0; b < count; ++b) {
    unsigned char cipher[kBlockSize];
    // The ciphertext is copied first because in and out may be the same buffer, and it is still
    // needed as the next chaining value.
    for (size_t i = 0; i < kBlockSize; ++i) cipher[i] = in[b * kBlockSize + i];
    cryptBlock(rk, cipher, out + b * kBlockSize);
    xorInto(out + b * kBlockSize, iv);
    for (size_t i = 0; i < kBlockSize; ++i) iv[i] = cipher[i];
  }
}

}  // namespace

// One cryptBlocks serves ECB both ways, as the order of the round keys sets the direction.
const sm4::Path kTablePath = {"table", false, 0, expandKey, cryptBlocks, encryptCbc, decryptCbc};

}  // namespace vemo::testing
