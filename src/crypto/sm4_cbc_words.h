// CBC encryption one block at a time on the four words of a block in general-purpose
// registers, shared by the portable path (sm4_portable.cpp) and the 32-bit NEON one
// (sm4_neon32.cpp): the block loop and the chaining, with the 32 rounds and the reverse
// transform R left to a function of the including file. In an anonymous namespace, so each
// including file, compiled for its own instruction set, has its own copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/big_endian.h"
#include "crypto/sm4_internal.h"

namespace vemo::sm4 {
namespace {

// The rounds on a block's words in place: X0..X3 in, X32..X35 out (the reverse transform
// R, which gives the ciphertext X35, X34, X33, X32, is the loop's).
using CryptWords = void (*)(const unsigned long* round_keys, uint32_t& x0, uint32_t& x1, uint32_t& x2,
                            uint32_t& x3);

template <CryptWords kCryptWords>
__attribute__((always_inline)) inline void encryptCbcWords(const unsigned long round_keys[kRounds],
                                                           unsigned char iv[16], const unsigned char* in,
                                                           unsigned char* out, size_t count) {
  using crypto::load32;
  using crypto::store32;
  if (count == 0) return;
  uint32_t c0 = load32(iv), c1 = load32(iv + 4), c2 = load32(iv + 8), c3 = load32(iv + 12);
  for (; count > 0; --count) {
    uint32_t x0 = load32(in) ^ c0, x1 = load32(in + 4) ^ c1, x2 = load32(in + 8) ^ c2, x3 = load32(in + 12) ^ c3;
    kCryptWords(round_keys, x0, x1, x2, x3);
    // The ciphertext, X35, X34, X33, X32, is also the next chaining value.
    c0 = x3, c1 = x2, c2 = x1, c3 = x0;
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

}  // namespace
}  // namespace vemo::sm4
