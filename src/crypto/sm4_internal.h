// The work behind sm4.h's functions, for the library's own code and tests. Not exported.
#pragma once

#include <cstddef>

namespace vemo::sm4 {

constexpr size_t kBlockSize = 16;
constexpr int kRounds = 32;

// Writes rk(0) to rk(31) of the 16 key bytes into the low 32 bits of round_keys[0..31]
// (the upper bits become 0).
void sm4_expand_key(unsigned long round_keys[kRounds], const unsigned char key[16]);

// One block: 32 rounds and the reverse transform with the keys in array order, so it
// encrypts with an encryption context and decrypts with a decryption one. Reads all
// 16 input bytes before writing, so `out` may equal `in`.
void sm4_crypt_block(const unsigned long round_keys[kRounds], const unsigned char in[16], unsigned char out[16]);

// `count` independent blocks, each as sm4_crypt_block would do it. Four blocks go
// through the rounds together, so that each one's table lookups overlap the others'.
// `out` may equal `in`; no other overlap.
void cryptBlocks(const unsigned long round_keys[kRounds], const unsigned char* in, unsigned char* out,
                 size_t count);

}  // namespace vemo::sm4
