// CBC encryption one word at a time on x86, shared by the AES-NI paths
// (sm4_aesni_impl.h) and the GFNI one (sm4_gfni.cpp): the block loop and the order of a
// round's work, with the S-box and linear transform left to a Chain class. Everything is
// in an anonymous namespace, so each including file, compiled for its own instruction set,
// has its own copy.
//
// Each block waits for the one before and each round for the round before, so what counts
// is the length of one round's chain of dependent instructions. The words are kept as
// Y = in(X) ^ in(0) (sm4_aes_maps.h), each broadcast to every lane of a register; with
//     in(i) = Y(i+1) ^ Y(i+2) ^ Y(i+3) ^ in(rk(i))
// a round's S-box input and p(i) its output, Y(i+4) = Y(i) ^ p(i), and the next input is
//     in(i+1) = p(i) ^ f(i),  f(i) = Y(i) ^ g(i),  g(i) = Y(i+2) ^ Y(i+3) ^ in(rk(i+1)),
// where f(i) is ready long before p(i): the words join off the chain. Then
// Y(i+4) = in(i+1) ^ g(i), one XOR (seven a round in all, with p's own).
// The chaining value stays in the Y form between blocks too (the map is linear, so a
// block's words are Y(plain) ^ Y(chain)); only the stored ciphertext leaves it.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "crypto/sm4_internal.h"

namespace vemo::sm4 {
namespace {

// Each 32-bit lane's bytes reversed: big-endian words in memory to numbers and back.
alignas(16) constexpr uint8_t kByteSwap[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};

inline __m128i load128(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

// PSHUFB indexes giving byte j of each 32-bit lane byte j - `bytes` of the lane: each lane
// rotated left by 8 * `bytes` bits.
inline __m128i laneRotation(int bytes) {
  alignas(16) uint8_t index[16];
  for (int j = 0; j < 16; ++j) index[j] = static_cast<uint8_t>(j / 4 * 4 + (j % 4 + 4 - bytes) % 4);
  return load128(index);
}

// The compiler regroups chains of XORs as it likes, which can put every term of a round on
// its critical path; an empty asm statement makes a value opaque, fixing the grouping.
inline __m128i grouped(__m128i v) {
  __asm__("" : "+x"(v));
  return v;
}

// What a Chain offers, each on whole registers:
//   toY(words)   Y of four words (linear);   fromY(y)   its inverse
//   roundKey(rk) in(rk) in every lane
//   next(in, early) = p ^ early, p the round's output for the input `in`, `early` being
//                the other terms of the next input; its XORs grouped so that `early`
//                joins the term ready first.
//   kWordsAsStored  true if the Chain takes each word's bytes in the order they are stored
//                (most significant first), its byte rotations mirrored to match: every map
//                but the rotations is the same on each byte, so a block then needs no byte
//                reversal on the way in or out (two shuffles a block fewer; its round keys
//                are reversed once instead).
// One round: `in` becomes in(i+1), y0 (Y(i)) becomes Y(i+4); y2 and y3 are Y(i+2) and
// Y(i+3), `nextKey` is in(rk(i+1)).
template <class Chain>
__attribute__((always_inline)) inline void chainRound(const Chain& chain, __m128i& in, __m128i& y0, __m128i y2,
                                                      __m128i y3, __m128i nextKey) {
  const __m128i g = grouped(_mm_xor_si128(_mm_xor_si128(y2, nextKey), y3));
  in = chain.next(in, grouped(_mm_xor_si128(g, y0)));
  y0 = _mm_xor_si128(in, g);
}

// A block's bytes as a Chain keeps them, and back: the same reordering both ways.
template <class Chain>
inline __m128i ordered(__m128i v) {
  if constexpr (Chain::kWordsAsStored) {
    return v;
  } else {
    return _mm_shuffle_epi8(v, load128(kByteSwap));
  }
}

template <class Chain>
void encryptCbcWith(const Chain& chain, const unsigned long round_keys[kRounds], unsigned char iv[16],
                    const unsigned char* in, unsigned char* out, size_t count) {
  if (count == 0) return;
  const auto roundKey = [&chain](unsigned long rk) {
    const uint32_t word = static_cast<uint32_t>(rk);
    return chain.roundKey(Chain::kWordsAsStored ? __builtin_bswap32(word) : word);
  };
  // in(rk(0)) for the first round, then nextKeys[i] = in(rk(i+1)) for every round but the
  // last, which has no next input.
  const __m128i firstKey = roundKey(round_keys[0]);
  __m128i nextKeys[kRounds - 1];
  for (int i = 0; i + 1 < kRounds; ++i) nextKeys[i] = roundKey(round_keys[i + 1]);
  __m128i chained = chain.toY(ordered<Chain>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(iv))));
  __m128i cipher = _mm_setzero_si128();
  for (; count > 0; --count) {
    const __m128i words = ordered<Chain>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    const __m128i y = _mm_xor_si128(chain.toY(words), chained);
    __m128i y0 = _mm_shuffle_epi32(y, 0x00), y1 = _mm_shuffle_epi32(y, 0x55);
    __m128i y2 = _mm_shuffle_epi32(y, 0xaa), y3 = _mm_shuffle_epi32(y, 0xff);
    __m128i roundIn = _mm_xor_si128(_mm_xor_si128(y1, y2), _mm_xor_si128(y3, firstKey));
#pragma GCC unroll 8
    for (int i = 0; i < kRounds - 4; i += 4) {
      chainRound(chain, roundIn, y0, y2, y3, nextKeys[i]);
      chainRound(chain, roundIn, y1, y3, y0, nextKeys[i + 1]);
      chainRound(chain, roundIn, y2, y0, y1, nextKeys[i + 2]);
      chainRound(chain, roundIn, y3, y1, y2, nextKeys[i + 3]);
    }
    chainRound(chain, roundIn, y0, y2, y3, nextKeys[kRounds - 4]);
    chainRound(chain, roundIn, y1, y3, y0, nextKeys[kRounds - 3]);
    chainRound(chain, roundIn, y2, y0, y1, nextKeys[kRounds - 2]);
    // The last round: only Y(35) = Y(31) ^ p(31) is wanted, next() with Y(31) as the other term.
    y3 = chain.next(roundIn, y3);
    // The reverse transform R: X35, X34, X33, X32, still in the Y form.
    chained = _mm_unpacklo_epi64(_mm_unpacklo_epi32(y3, y2), _mm_unpacklo_epi32(y1, y0));
    cipher = ordered<Chain>(chain.fromY(chained));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), cipher);
    in += kBlockSize;
    out += kBlockSize;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(iv), cipher);
}

}  // namespace
}  // namespace vemo::sm4
