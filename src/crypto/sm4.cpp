// SM4 as GB/T 32907-2016 defines it: constant tables, byte order, key schedule, block
// transform, the portable path's ECB and CBC loops, then sm4.h's functions over the path
// in use (sm4_paths.cpp chooses it). The portable path applies the S-box byte by byte
// from its 256-entry table (no tables that combine it with the linear transform); speed
// comes from running four independent blocks side by side instead. Its table reads depend
// on the key and the data, so it is not constant-time; it serves CPUs that offer none of
// the other paths, and the tests compare every other path with it.
#include "vemoCpp/sm4.h"

#include <cstdint>
#include <cstring>

#include "base/secret_scope.h"
#include "crypto/sm4_internal.h"
#include "crypto/big_endian.h"

namespace vemo::sm4 {

// ---- Constant tables -----------------------------------------------------------------

const uint8_t kSbox[256] = {
    0xd6, 0x90, 0xe9, 0xfe, 0xcc, 0xe1, 0x3d, 0xb7, 0x16, 0xb6, 0x14, 0xc2, 0x28, 0xfb, 0x2c, 0x05,
    0x2b, 0x67, 0x9a, 0x76, 0x2a, 0xbe, 0x04, 0xc3, 0xaa, 0x44, 0x13, 0x26, 0x49, 0x86, 0x06, 0x99,
    0x9c, 0x42, 0x50, 0xf4, 0x91, 0xef, 0x98, 0x7a, 0x33, 0x54, 0x0b, 0x43, 0xed, 0xcf, 0xac, 0x62,
    0xe4, 0xb3, 0x1c, 0xa9, 0xc9, 0x08, 0xe8, 0x95, 0x80, 0xdf, 0x94, 0xfa, 0x75, 0x8f, 0x3f, 0xa6,
    0x47, 0x07, 0xa7, 0xfc, 0xf3, 0x73, 0x17, 0xba, 0x83, 0x59, 0x3c, 0x19, 0xe6, 0x85, 0x4f, 0xa8,
    0x68, 0x6b, 0x81, 0xb2, 0x71, 0x64, 0xda, 0x8b, 0xf8, 0xeb, 0x0f, 0x4b, 0x70, 0x56, 0x9d, 0x35,
    0x1e, 0x24, 0x0e, 0x5e, 0x63, 0x58, 0xd1, 0xa2, 0x25, 0x22, 0x7c, 0x3b, 0x01, 0x21, 0x78, 0x87,
    0xd4, 0x00, 0x46, 0x57, 0x9f, 0xd3, 0x27, 0x52, 0x4c, 0x36, 0x02, 0xe7, 0xa0, 0xc4, 0xc8, 0x9e,
    0xea, 0xbf, 0x8a, 0xd2, 0x40, 0xc7, 0x38, 0xb5, 0xa3, 0xf7, 0xf2, 0xce, 0xf9, 0x61, 0x15, 0xa1,
    0xe0, 0xae, 0x5d, 0xa4, 0x9b, 0x34, 0x1a, 0x55, 0xad, 0x93, 0x32, 0x30, 0xf5, 0x8c, 0xb1, 0xe3,
    0x1d, 0xf6, 0xe2, 0x2e, 0x82, 0x66, 0xca, 0x60, 0xc0, 0x29, 0x23, 0xab, 0x0d, 0x53, 0x4e, 0x6f,
    0xd5, 0xdb, 0x37, 0x45, 0xde, 0xfd, 0x8e, 0x2f, 0x03, 0xff, 0x6a, 0x72, 0x6d, 0x6c, 0x5b, 0x51,
    0x8d, 0x1b, 0xaf, 0x92, 0xbb, 0xdd, 0xbc, 0x7f, 0x11, 0xd9, 0x5c, 0x41, 0x1f, 0x10, 0x5a, 0xd8,
    0x0a, 0xc1, 0x31, 0x88, 0xa5, 0xcd, 0x7b, 0xbd, 0x2d, 0x74, 0xd0, 0x12, 0xb8, 0xe5, 0xb4, 0xb0,
    0x89, 0x69, 0x97, 0x4a, 0x0c, 0x96, 0x77, 0x7e, 0x65, 0xb9, 0xf1, 0x09, 0xc5, 0x6e, 0xc6, 0x84,
    0x18, 0xf0, 0x7d, 0xec, 0x3a, 0xdc, 0x4d, 0x20, 0x79, 0xee, 0x5f, 0x3e, 0xd7, 0xcb, 0x39, 0x48,
};

// System parameters FK0 to FK3.
const uint32_t kFk[4] = {0xa3b1bac6, 0x56aa3350, 0x677d9197, 0xb27022dc};

namespace {

// Fixed parameters CK0 to CK31: byte j of CKi is (4i + j) * 7 mod 256, most significant first.
constexpr uint32_t ck(int i) {
  uint32_t word = 0;
  for (int j = 0; j < 4; ++j) word = word << 8 | static_cast<uint32_t>((4 * i + j) * 7 % 256);
  return word;
}

}  // namespace

const uint32_t kCk[kRounds] = {ck(0),  ck(1),  ck(2),  ck(3),  ck(4),  ck(5),  ck(6),  ck(7),
                               ck(8),  ck(9),  ck(10), ck(11), ck(12), ck(13), ck(14), ck(15),
                               ck(16), ck(17), ck(18), ck(19), ck(20), ck(21), ck(22), ck(23),
                               ck(24), ck(25), ck(26), ck(27), ck(28), ck(29), ck(30), ck(31)};

namespace {

// ---- Words -------------------------------------------------------------------------

using crypto::load32;
using crypto::store32;

uint32_t rotl(uint32_t x, int n) { return x << n | x >> (32 - n); }

// tau: the S-box on each of the four bytes.
uint32_t tau(uint32_t t) {
  return uint32_t(kSbox[t >> 24]) << 24 | uint32_t(kSbox[(t >> 16) & 0xff]) << 16 |
         uint32_t(kSbox[(t >> 8) & 0xff]) << 8 | uint32_t(kSbox[t & 0xff]);
}

// The round function's T = L(tau(.)) and the key schedule's T' = L'(tau(.)).
uint32_t roundT(uint32_t t) {
  const uint32_t b = tau(t);
  return b ^ rotl(b, 2) ^ rotl(b, 10) ^ rotl(b, 18) ^ rotl(b, 24);
}

uint32_t keyT(uint32_t t) {
  const uint32_t b = tau(t);
  return b ^ rotl(b, 13) ^ rotl(b, 23);
}

// ---- One block, shortest chain ------------------------------------------------------------
//
// A lone block (CBC encryption cannot have more) is bound by the latency of each round:
// from the four S-box bytes to the four indexes of the next round's lookups. Three things
// keep that chain short; the results are the same words, only the order of the XORs differs.
//
//  - The next round's input t' = X(i+2) ^ X(i+3) ^ X(i+4) ^ rk(i+1), with
//    X(i+4) = X(i) ^ L, is formed as c ^ L with c = X(i) ^ X(i+2) ^ X(i+3) ^ rk(i+1),
//    which is ready before L is.
//  - The S-box bytes s0..s3 (s_k is byte k of B, bits 8k..8k+7) are never assembled into
//    B. L(B) is linear, and s_k rotated by r lands at bit 8k + r (mod 32); collecting L's
//    twenty byte terms by where they land gives eight groups, each an XOR of whole bytes:
//        G(8k)     = s_k ^ s_k+1                  at shift 8k
//        G(8k + 2) = s_k ^ s_k+2 ^ s_k+3          at shift 8k + 2 (G(26) wraps past bit 31)
//    (byte numbers mod 4), so L = G(0) ^ G(2) << 2 ^ G(8) << 8 ^ ... ^ rotl(G(26), 26).
//  - Only the bytes of t' are needed to go on, so they are computed as bytes: byte k of L
//    receives G(8k) whole, the low six bits of G(8k + 2) shifted up by 2 and the top two
//    bits of G(8k - 6) shifted down by 6, so
//        index k = (G(8k) ^ G(8k + 2) << 2 ^ G(8k - 6) >> 6 ^ c >> 8k) & 0xff.
//    That is two XOR levels, a shift, two more XORs and the mask after the lookups, with
//    no word to assemble, rotate and take apart again. X(i+4) = X(i) ^ L = t' ^ c ^ X(i) is then
//    put together from the four indexes beside the next round's lookups.
// opaque() (which emits no instruction) keeps the compiler from turning the last XORs into
// one long chain, and from narrowing the byte XORs to 8 bits and widening them again.

uint32_t opaque(uint32_t v) {
  __asm__("" : "+r"(v));
  return v;
}

// The four bytes of a round input, each as a table index.
struct Indexes {
  uint32_t i0, i1, i2, i3;
};

Indexes indexesOf(uint32_t t) { return Indexes{t & 0xff, (t >> 8) & 0xff, (t >> 16) & 0xff, t >> 24}; }

// One round with input bytes `in`: X(i+4) = X(i) ^ L(tau(t)) into x0, and `in` becomes
// the bytes of the next round's input X(i+2) ^ X(i+3) ^ X(i+4) ^ nextKey. Always inlined:
// a call per round would add its own latency to the chain.
__attribute__((always_inline)) inline void serialRound(Indexes& in, uint32_t& x0, uint32_t x2, uint32_t x3,
                                                       uint32_t nextKey) {
  const uint32_t c = x0 ^ x2 ^ x3 ^ nextKey;
  const uint32_t s0 = opaque(kSbox[in.i0]), s1 = opaque(kSbox[in.i1]);
  const uint32_t s2 = opaque(kSbox[in.i2]), s3 = opaque(kSbox[in.i3]);
  const uint32_t g0 = s0 ^ s1, g8 = s1 ^ s2, g16 = s2 ^ s3, g24 = s3 ^ s0;
  const uint32_t g2 = g24 ^ s2, g10 = g0 ^ s3, g18 = g0 ^ s2, g26 = g8 ^ s3;
  const uint32_t t0 = (g0 ^ c) ^ opaque((g2 << 2) ^ (g26 >> 6));
  const uint32_t t1 = (g8 ^ (c >> 8)) ^ opaque((g10 << 2) ^ (g2 >> 6));
  const uint32_t t2 = (g16 ^ (c >> 16)) ^ opaque((g18 << 2) ^ (g10 >> 6));
  const uint32_t t3 = (g24 ^ (c >> 24)) ^ opaque((g26 << 2) ^ (g18 >> 6));
  in = Indexes{t0 & 0xff, t1 & 0xff, t2 & 0xff, t3 & 0xff};
  x0 ^= c ^ (in.i0 | (in.i1 << 8) | (in.i2 << 16) | (in.i3 << 24));
}

// X0..X3 in, X32..X35 out, all in registers; the round keys' low 32 bits in array order.
__attribute__((always_inline)) inline void cryptWords(const unsigned long* rk, uint32_t& x0, uint32_t& x1,
                                                      uint32_t& x2, uint32_t& x3) {
  Indexes in = indexesOf(x1 ^ x2 ^ x3 ^ static_cast<uint32_t>(rk[0]));
  for (int i = 0; i < kRounds; i += 4) {
    serialRound(in, x0, x2, x3, static_cast<uint32_t>(rk[i + 1]));
    serialRound(in, x1, x3, x0, static_cast<uint32_t>(rk[i + 2]));
    serialRound(in, x2, x0, x1, static_cast<uint32_t>(rk[i + 3]));
    serialRound(in, x3, x1, x2, i + 4 < kRounds ? static_cast<uint32_t>(rk[i + 4]) : 0);
  }
}

// ---- Four blocks side by side ------------------------------------------------------------
//
// Each round of one block waits for its own four lookups; with four independent blocks
// in flight the processor overlaps their lookups and arithmetic. Every block still goes
// through exactly sm4_crypt_block's steps.

constexpr size_t kLanes = 4;

struct Lanes {
  uint32_t x[4][kLanes];  // x[w][lane]: word w of block `lane`
};

// X(i+4) = X(i) ^ T(X(i+1) ^ X(i+2) ^ X(i+3) ^ rk) for every lane.
inline void roundLanes(uint32_t* x0, const uint32_t* x1, const uint32_t* x2, const uint32_t* x3, uint32_t rk) {
  x0[0] ^= roundT(x1[0] ^ x2[0] ^ x3[0] ^ rk);
  x0[1] ^= roundT(x1[1] ^ x2[1] ^ x3[1] ^ rk);
  x0[2] ^= roundT(x1[2] ^ x2[2] ^ x3[2] ^ rk);
  x0[3] ^= roundT(x1[3] ^ x2[3] ^ x3[3] ^ rk);
}

void cryptFour(const unsigned long* rk, const unsigned char* in, unsigned char* out) {
  Lanes s;
  for (size_t lane = 0; lane < kLanes; ++lane) {
    for (int w = 0; w < 4; ++w) s.x[w][lane] = load32(in + kBlockSize * lane + 4 * w);
  }
  for (int i = 0; i < kRounds; i += 4) {
    roundLanes(s.x[0], s.x[1], s.x[2], s.x[3], static_cast<uint32_t>(rk[i]));
    roundLanes(s.x[1], s.x[2], s.x[3], s.x[0], static_cast<uint32_t>(rk[i + 1]));
    roundLanes(s.x[2], s.x[3], s.x[0], s.x[1], static_cast<uint32_t>(rk[i + 2]));
    roundLanes(s.x[3], s.x[0], s.x[1], s.x[2], static_cast<uint32_t>(rk[i + 3]));
  }
  // Reverse transform R: X35, X34, X33, X32.
  for (size_t lane = 0; lane < kLanes; ++lane) {
    for (int w = 0; w < 4; ++w) store32(out + kBlockSize * lane + 4 * w, s.x[3 - w][lane]);
  }
}

// Number of whole blocks a signed length covers, a partial last block counted whole.
size_t blocksOf(int length) {
  return length <= 0 ? 0 : (static_cast<size_t>(length) + kBlockSize - 1) / kBlockSize;
}

void xorBlock(unsigned char* out, const unsigned char* a, const unsigned char* b) {
  for (size_t i = 0; i < kBlockSize; ++i) out[i] = a[i] ^ b[i];
}

// The key schedule, with the S-box read from its table.
void expandKey(unsigned long round_keys[kRounds], const unsigned char key[16]) {
  uint32_t k0 = load32(key) ^ kFk[0], k1 = load32(key + 4) ^ kFk[1];
  uint32_t k2 = load32(key + 8) ^ kFk[2], k3 = load32(key + 12) ^ kFk[3];
  for (int i = 0; i < kRounds; ++i) {
    const uint32_t next = k0 ^ keyT(k1 ^ k2 ^ k3 ^ kCk[i]);
    round_keys[i] = next;
    k0 = k1;
    k1 = k2;
    k2 = k3;
    k3 = next;
  }
}

}  // namespace

void sm4_crypt_block(const unsigned long round_keys[kRounds], const unsigned char in[16], unsigned char out[16]) {
  uint32_t x0 = load32(in), x1 = load32(in + 4), x2 = load32(in + 8), x3 = load32(in + 12);
  cryptWords(round_keys, x0, x1, x2, x3);
  // Reverse transform R: X35, X34, X33, X32.
  store32(out, x3);
  store32(out + 4, x2);
  store32(out + 8, x1);
  store32(out + 12, x0);
}

namespace {

void cryptBlocks(const unsigned long round_keys[kRounds], const unsigned char* in, unsigned char* out,
                 size_t count) {
  for (; count >= kLanes; count -= kLanes) {
    cryptFour(round_keys, in, out);
    in += kLanes * kBlockSize;
    out += kLanes * kBlockSize;
  }
  for (; count > 0; --count) {
    sm4_crypt_block(round_keys, in, out);
    in += kBlockSize;
    out += kBlockSize;
  }
}

// CBC encryption, one block after the other.
void encryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                unsigned char* out, size_t count) {
  // The chaining value as four words, kept in registers from block to block, as is the
  // whole state: the next block's first round input needs X32..X34 of this one but not
  // X35, so its first lookups overlap this block's last round. (Words passed through
  // memory, or XORed as one vector, would make every block wait for all of the last
  // one first.)
  uint32_t c0 = load32(iv), c1 = load32(iv + 4), c2 = load32(iv + 8), c3 = load32(iv + 12);
  for (; count > 0; --count) {
    uint32_t x0 = load32(in) ^ c0, x1 = load32(in + 4) ^ c1;
    uint32_t x2 = load32(in + 8) ^ c2, x3 = load32(in + 12) ^ c3;
    cryptWords(round_keys, x0, x1, x2, x3);
    // The ciphertext after R, X35, X34, X33, X32, is also the next chaining value.
    c0 = x3;
    c1 = x2;
    c2 = x1;
    c3 = x0;
    store32(out, c0);
    store32(out + 4, c1);
    store32(out + 8, c2);
    store32(out + 12, c3);
    in += kBlockSize;
    out += kBlockSize;
  }
  store32(iv, c0);
  store32(iv + 4, c1);
  store32(iv + 8, c2);
  store32(iv + 12, c3);
}

// Decryption: the block transforms are independent, four at a time; the ciphertext they
// need for chaining is saved first, since the output may be the input.
void decryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                unsigned char* out, size_t count) {
  constexpr size_t kGroup = 4;
  unsigned char saved[kGroup * kBlockSize];
  while (count > 0) {
    const size_t n = count < kGroup ? count : kGroup;
    std::memcpy(saved, in, n * kBlockSize);
    cryptBlocks(round_keys, in, out, n);
    xorBlock(out, out, iv);
    for (size_t b = 1; b < n; ++b) xorBlock(out + b * kBlockSize, out + b * kBlockSize, saved + (b - 1) * kBlockSize);
    std::memcpy(iv, saved + (n - 1) * kBlockSize, kBlockSize);
    in += n * kBlockSize;
    out += n * kBlockSize;
    count -= n;
  }
}

}  // namespace

const Path kPortablePath = {"portable", false, 0, expandKey, cryptBlocks, encryptCbc, decryptCbc};

}  // namespace vemo::sm4

// Every path runs inside a secret scope (base/secret_scope.h): whatever a path leaves in
// the stack or in registers of the key, the round keys or the data is gone when these
// return, so a path needs no wiping of its own beyond its buffers.

void sm4_setkey_enc(sm4_ctx* ctx, const unsigned char key[16]) {
  vemo::secretWork<vemo::kCipherStack>([&] {
    ctx->mode = SM4_MODE_ENCRYPT;
    vemo::sm4::activePath().expandKey(ctx->round_keys, key);
  });
}

void sm4_setkey_dec(sm4_ctx* ctx, const unsigned char key[16]) {
  vemo::secretWork<vemo::kCipherStack>([&] {
    ctx->mode = SM4_MODE_ENCRYPT;
    vemo::sm4::activePath().expandKey(ctx->round_keys, key);
    for (int i = 0; i < vemo::sm4::kRounds / 2; ++i) {
      const unsigned long t = ctx->round_keys[i];
      ctx->round_keys[i] = ctx->round_keys[vemo::sm4::kRounds - 1 - i];
      ctx->round_keys[vemo::sm4::kRounds - 1 - i] = t;
    }
  });
}

void sm4_crypt_ecb(const sm4_ctx* ctx, int, int length, const unsigned char* input, unsigned char* output) {
  const size_t blocks = vemo::sm4::blocksOf(length);
  if (blocks == 0) return;
  vemo::secretWork<vemo::kCipherStack>(
      [&] { vemo::sm4::activePath().cryptBlocks(ctx->round_keys, input, output, blocks); });
}

void sm4_crypt_cbc(const sm4_ctx* ctx, int mode, int length, unsigned char iv[16], const unsigned char* input,
                   unsigned char* output) {
  const size_t blocks = vemo::sm4::blocksOf(length);
  if (blocks == 0) return;  // the chaining value is not even rewritten
  vemo::secretWork<vemo::kCipherStack>([&] {
    const vemo::sm4::Path& path = vemo::sm4::activePath();
    (mode == SM4_MODE_ENCRYPT ? path.encryptCbc : path.decryptCbc)(ctx->round_keys, iv, input, output, blocks);
  });
}
