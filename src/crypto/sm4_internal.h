// The work behind sm4.h's functions, for the library's own code and tests. Not exported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vemo::sm4 {

constexpr size_t kBlockSize = 16;
constexpr int kRounds = 32;

// The standard's S-box, constant data of sm4.cpp.
extern const uint8_t kSbox[256];

// Writes rk(0) to rk(31) of the 16 key bytes into the low 32 bits of round_keys[0..31]
// (the upper bits become 0).
void sm4_expand_key(unsigned long round_keys[kRounds], const unsigned char key[16]);

// One block: 32 rounds and the reverse transform with the keys in array order, so it
// encrypts with an encryption context and decrypts with a decryption one. Reads all
// 16 input bytes before writing, so `out` may equal `in`.
void sm4_crypt_block(const unsigned long round_keys[kRounds], const unsigned char in[16], unsigned char out[16]);

// `count` independent blocks, each as sm4_crypt_block would do it. `out` may equal `in`;
// no other overlap. The NEON path where the compiler targets it (sm4_neon.h), else the
// portable one.
void cryptBlocks(const unsigned long round_keys[kRounds], const unsigned char* in, unsigned char* out,
                 size_t count);

// The portable paths behind sm4.h's loops, built for every CPU. On AArch64 the NEON
// functions of sm4_neon.h take their place, and tests compare the two byte for byte.
namespace portable {

// As cryptBlocks. Four blocks go through the rounds together, so that each one's table
// lookups overlap the others'.
void cryptBlocks(const unsigned long round_keys[kRounds], const unsigned char* in, unsigned char* out,
                 size_t count);

// CBC encryption of `count` blocks; `iv` ends as the last block written.
void encryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                unsigned char* out, size_t count);

// CBC decryption of `count` blocks; `iv` ends as the last block read.
void decryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                unsigned char* out, size_t count);

}  // namespace portable

}  // namespace vemo::sm4
