// Many blocks at a time on x86 (ECB and CBC decryption), shared by every x86 path: the
// loop over a message, the loads, transposes and stores of a group of blocks and the 32
// rounds, with the vector width left to an Isa class and the S-box and linear transform
// to a Policy class (sm4_aesni_impl.h, sm4_gfni_lanes.h). Everything is in an anonymous
// namespace, so each including file, compiled for its own instruction set, has its own
// copy: a function shared between them would be compiled for one set and might run on a
// CPU without it.
//
// Word w of the blocks of one set sits in the 32-bit lanes of one vector, the 4 x 4
// transpose working within each 128-bit lane; one, two or four such sets side by side let
// one set's S-box overlap another's. Round keys are broadcast as each round needs them,
// from the caller's context (or, where the rounds keep the words in another form, mapped
// as each round needs them, or from a copy mapped once per call for the forms that keep
// the vector units busiest), so a call prepares next to nothing; and a message of n
// blocks runs in the smallest form (Lanes) that holds them: a short message pays for its
// own blocks, not for a whole group.
//
// What an Isa offers (V its vector type, kVectorBlocks the blocks one V holds):
//   load(p, n), store(p, v, n)  n whole blocks from or to p, 0 <= n <= kVectorBlocks; lanes
//                                past n load as zero and are not stored
//   table(p)                     16 bytes in every 128-bit lane
//   word(p)                      the 32-bit *p in every lane
//   xor_, xor3, and_, shiftRight4 (each 16-bit lane), shuffle (PSHUFB in each 128-bit lane),
//   group(v) (v, its XORs left as written),
//   rotl<bits> (each 32-bit lane), unpackLow32/High32/Low64/High64
//   lastBlock(b)                 a V whose last block is b
//   previous(v, before)          block j is block j - 1 of v, block 0 the last of `before`
// What a Policy<Isa> offers, on whole vectors of words (numbers):
//   enter(words), leave(form)    into and out of the form the rounds keep the words in
//   Keys(policy, round_keys)     the round keys in that form: keys(i) is rk(i) in every lane;
//                                ChainedKeys the same, for the chained forms, if it has them
//   next(in, early)              T(in) ^ early, T the S-box and linear transform, in that
//                                form; its XORs grouped so that `early`, ready long before
//                                T(in), adds the least to the wait for the result
// Constant-time as long as the Policy is: the loops branch on the block count alone, and
// no address depends on the key or the data.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/secret.h"
#include "crypto/sm4_internal.h"
#include "crypto/sm4_x86_chain.h"

#define VEMO_SM4_INLINE __attribute__((always_inline))

namespace vemo::sm4 {
namespace {

// PSHUFB indexes rotating each 32-bit lane left by 8 * `bytes` bits.
struct ByteRotation {
  alignas(16) uint8_t index[16] = {};
  constexpr explicit ByteRotation(int bytes) {
    for (int j = 0; j < 16; ++j) index[j] = static_cast<uint8_t>(j / 4 * 4 + (j % 4 + 4 - bytes) % 4);
  }
};
constexpr ByteRotation kRotate8(1), kRotate16(2), kRotate24(3);

template <int kBits>
constexpr const uint8_t* byteRotation() {
  static_assert(kBits == 8 || kBits == 16 || kBits == 24, "whole bytes only");
  return kBits == 8 ? kRotate8.index : kBits == 16 ? kRotate16.index : kRotate24.index;
}

// A scratch array in the frame, wiped when it goes, like base/secret.h's SecretArray but of
// each including file's own (in the anonymous namespace): its destructor is then compiled
// for that file's instruction set, and the linker cannot take another file's copy, built
// for more, for it. `{}` zeroes it first.
template <class T, size_t N>
struct FrameSecret {
  T data[N];
  ~FrameSecret() { wipe(data, sizeof data); }
};

// Calls f(std::integral_constant<int, i>) for i = 0 .. N-1, written out: indexes that are
// constants let the compiler keep every vector in a register.
template <class F, int... I>
VEMO_SM4_INLINE inline void eachIndex(F&& f, std::integer_sequence<int, I...>) {
  (f(std::integral_constant<int, I>{}), ...);
}
template <int N, class F>
VEMO_SM4_INLINE inline void each(F&& f) {
  eachIndex(f, std::make_integer_sequence<int, N>{});
}

// ---- 128-bit vectors: SSE encoding, or VEX where the file is built for AVX -------------

struct Xmm {
  using V = __m128i;
  static constexpr size_t kVectorBlocks = 1;
  static V zero() { return _mm_setzero_si128(); }
  static V table(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static V bytes(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
  static V matrix(uint64_t m) { return _mm_set1_epi64x(static_cast<long long>(m)); }
  template <class Word>
  static V word(const Word* w) {
    return _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(*w)));
  }
  static V xor_(V a, V b) { return _mm_xor_si128(a, b); }
  static V xor3(V a, V b, V c) { return xor_(xor_(a, b), c); }
  // v, opaque to the compiler, which would otherwise regroup chains of XORs as it likes
  // and may lengthen the wait for their result.
  static V group(V v) {
    __asm__("" : "+x"(v));
    return v;
  }
  static V and_(V a, V b) { return _mm_and_si128(a, b); }
  static V shiftRight4(V a) { return _mm_srli_epi16(a, 4); }
  static V shuffle(V table, V index) { return _mm_shuffle_epi8(table, index); }
  template <int kBits>
  static V rotl(V a) {
    if constexpr (kBits % 8 == 0) {
      return shuffle(a, Xmm::table(byteRotation<kBits>()));
    } else {
      return _mm_or_si128(_mm_slli_epi32(a, kBits), _mm_srli_epi32(a, 32 - kBits));
    }
  }
#if defined(__AES__)
  static V subBytes(V a) { return _mm_aesenclast_si128(a, _mm_setzero_si128()); }
#endif
  static V unpackLow32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
  static V unpackHigh32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
  static V unpackLow64(V a, V b) { return _mm_unpacklo_epi64(a, b); }
  static V unpackHigh64(V a, V b) { return _mm_unpackhi_epi64(a, b); }
  static V load(const unsigned char* p, size_t n) {
    return n == 0 ? zero() : _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void store(unsigned char* p, V v, size_t n) {
    if (n != 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
  static V lastBlock(__m128i b) { return b; }
  static V previous(V, V before) { return before; }
};

// ---- 256-bit vectors (AVX2): two blocks to a vector --------------------------------------

#if defined(__AVX2__)
struct Ymm {
  using V = __m256i;
  static constexpr size_t kVectorBlocks = 2;
  static V zero() { return _mm256_setzero_si256(); }
  static V table(const uint8_t* p) { return _mm256_broadcastsi128_si256(Xmm::table(p)); }
  static V bytes(uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
  static V matrix(uint64_t m) { return _mm256_set1_epi64x(static_cast<long long>(m)); }
  template <class Word>
  static V word(const Word* w) {
    return _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(*w)));
  }
  static V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
  static V xor3(V a, V b, V c) { return xor_(xor_(a, b), c); }
  static V group(V v) {
    __asm__("" : "+x"(v));
    return v;
  }
  static V and_(V a, V b) { return _mm256_and_si256(a, b); }
  static V shiftRight4(V a) { return _mm256_srli_epi16(a, 4); }
  static V shuffle(V table, V index) { return _mm256_shuffle_epi8(table, index); }
  template <int kBits>
  static V rotl(V a) {
    if constexpr (kBits % 8 == 0) {
      return shuffle(a, Ymm::table(byteRotation<kBits>()));
    } else {
      return _mm256_or_si256(_mm256_slli_epi32(a, kBits), _mm256_srli_epi32(a, 32 - kBits));
    }
  }
#if defined(__AES__)
  // AVX2 has no 256-bit AESENCLAST (that is VAES): each half goes through it apart.
  static V subBytes(V a) {
    const __m128i low = Xmm::subBytes(_mm256_castsi256_si128(a));
    const __m128i high = Xmm::subBytes(_mm256_extracti128_si256(a, 1));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  }
#endif
  static V unpackLow32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
  static V unpackHigh32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
  static V unpackLow64(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
  static V unpackHigh64(V a, V b) { return _mm256_unpackhi_epi64(a, b); }
  static V load(const unsigned char* p, size_t n) {
    if (n == 2) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return n == 1 ? _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) : zero();
  }
  static void store(unsigned char* p, V v, size_t n) {
    if (n == 2) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    } else if (n == 1) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
    }
  }
  static V lastBlock(__m128i b) { return _mm256_broadcastsi128_si256(b); }
  static V previous(V v, V before) { return _mm256_permute2x128_si256(before, v, 0x21); }
};
#endif

// ---- AVX-512 (F, BW, VL): three-way XOR and rotations in one instruction each, and
// four blocks to a 512-bit vector ---------------------------------------------------------

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__)
struct Xmm512 : Xmm {
  static V xor3(V a, V b, V c) { return _mm_ternarylogic_epi32(a, b, c, 0x96); }
  template <int kBits>
  static V rotl(V a) {
    return _mm_rol_epi32(a, kBits);
  }
};

struct Ymm512 : Ymm {
  static V xor3(V a, V b, V c) { return _mm256_ternarylogic_epi32(a, b, c, 0x96); }
  template <int kBits>
  static V rotl(V a) {
    return _mm256_rol_epi32(a, kBits);
  }
};

struct Zmm {
  using V = __m512i;
  static constexpr size_t kVectorBlocks = 4;
  static V zero() { return _mm512_setzero_si512(); }
  static V table(const uint8_t* p) { return _mm512_broadcast_i32x4(Xmm::table(p)); }
  static V bytes(uint8_t b) { return _mm512_set1_epi8(static_cast<char>(b)); }
  static V matrix(uint64_t m) { return _mm512_set1_epi64(static_cast<long long>(m)); }
  template <class Word>
  static V word(const Word* w) {
    return _mm512_set1_epi32(static_cast<int>(static_cast<uint32_t>(*w)));
  }
  static V xor_(V a, V b) { return _mm512_xor_si512(a, b); }
  static V group(V v) {
    __asm__("" : "+v"(v));
    return v;
  }
  static V xor3(V a, V b, V c) { return _mm512_ternarylogic_epi32(a, b, c, 0x96); }
  static V and_(V a, V b) { return _mm512_and_si512(a, b); }
  static V shiftRight4(V a) { return _mm512_srli_epi16(a, 4); }
  static V shuffle(V table, V index) { return _mm512_shuffle_epi8(table, index); }
  template <int kBits>
  static V rotl(V a) {
    return _mm512_rol_epi32(a, kBits);
  }
  static V unpackLow32(V a, V b) { return _mm512_unpacklo_epi32(a, b); }
  static V unpackHigh32(V a, V b) { return _mm512_unpackhi_epi32(a, b); }
  static V unpackLow64(V a, V b) { return _mm512_unpacklo_epi64(a, b); }
  static V unpackHigh64(V a, V b) { return _mm512_unpackhi_epi64(a, b); }
  // Four 32-bit elements a block; a masked load reads nothing past the n blocks (and
  // faults on nothing there).
  static __mmask16 blockMask(size_t n) { return static_cast<__mmask16>((1u << (4 * n)) - 1); }
  static V load(const unsigned char* p, size_t n) {
    return n == 4 ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi32(blockMask(n), p);
  }
  static void store(unsigned char* p, V v, size_t n) {
    if (n == 4) {
      _mm512_storeu_si512(p, v);
    } else {
      _mm512_mask_storeu_epi32(p, blockMask(n), v);
    }
  }
  static V lastBlock(__m128i b) { return _mm512_broadcast_i32x4(b); }
  // Quadwords 6 and 7 of `before`, then 0 to 5 of v.
  static V previous(V v, V before) { return _mm512_alignr_epi64(v, before, 6); }
};
#endif

// Clang's shuffle combiner turns a shuffle of an XOR into an XOR of two shuffles, one more
// instruction where shuffles are what a round has most of; GCC keeps it as written and
// schedules it better without the barrier.
template <class Isa>
VEMO_SM4_INLINE inline typename Isa::V beforeShuffles(typename Isa::V v) {
#if defined(__clang__)
  return Isa::group(v);
#else
  return v;
#endif
}

// The round keys as they are, each broadcast from the caller's context as a round needs it.
template <class Isa>
struct ContextKeys {
  const unsigned long* rk;
  template <class Policy>
  ContextKeys(const Policy&, const unsigned long* roundKeys) : rk(roundKeys) {}
  typename Isa::V operator()(int i) const { return Isa::word(rk + i); }
};

// The keys a form's rounds take: a Policy's ChainedKeys where it has them and the form is
// chained (its rounds wait on each other, so the units have time to spare for mapping each
// key as its round needs it), else its Keys.
template <class Policy, bool kChained, class = void>
struct KeysFor {
  using type = typename Policy::Keys;
};
template <class Policy>
struct KeysFor<Policy, true, std::void_t<typename Policy::ChainedKeys>> {
  using type = typename Policy::ChainedKeys;
};

// ---- The kernel ---------------------------------------------------------------------------

// Rows r[k] (block k of each 128-bit lane, words as numbers) to columns (word k of each
// block) and back: the same 4x4 transpose of 32-bit elements.
template <class Isa>
VEMO_SM4_INLINE inline void transpose(typename Isa::V r[4]) {
  using V = typename Isa::V;
  const V t0 = Isa::unpackLow32(r[0], r[1]), t1 = Isa::unpackLow32(r[2], r[3]);
  const V t2 = Isa::unpackHigh32(r[0], r[1]), t3 = Isa::unpackHigh32(r[2], r[3]);
  r[0] = Isa::unpackLow64(t0, t1);
  r[1] = Isa::unpackHigh64(t0, t1);
  r[2] = Isa::unpackLow64(t2, t3);
  r[3] = Isa::unpackHigh64(t2, t3);
}

// kSets sets of 4 vectors: up to kBlocks blocks in the lanes of one form. Row r (vector k
// of set s, r = 4s + k) holds blocks r * kVectorBlocks on.
//
// kChained picks how a round's input is formed. Plainly, in(i) = X(i+1) ^ X(i+2) ^ X(i+3) ^
// rk(i) once X(i+3) is there: the fewest instructions, for throughput. Chained, as in
// sm4_x86_chain.h, in(i+1) = T(in(i)) ^ early with early = X(i) ^ X(i+2) ^ X(i+3) ^ rk(i+1),
// ready before T(in(i)) is: a round then waits for the round before and one XOR, which
// decides where there are too few blocks to fill the time.
template <class IsaT, template <class> class PolicyT, int kSets, bool kChained = false>
struct Lanes {
  using Isa = IsaT;
  using V = typename Isa::V;
  using Policy = PolicyT<Isa>;
  using Keys = typename KeysFor<Policy, kChained>::type;
  static constexpr size_t kRowBlocks = Isa::kVectorBlocks;
  static constexpr int kRows = 4 * kSets;
  static constexpr size_t kBlocks = kRows * kRowBlocks;

  V x[kSets][4];
  V in[kSets];  // the chained form's round input

  // How many of `count` blocks row r holds.
  static constexpr size_t rowBlocks(int r, size_t count) {
    const size_t first = static_cast<size_t>(r) * kRowBlocks;
    return count <= first ? 0 : count - first < kRowBlocks ? count - first : kRowBlocks;
  }
  static const unsigned char* rowAt(const unsigned char* p, int r) {
    return p + static_cast<size_t>(r) * kRowBlocks * kBlockSize;
  }
  static unsigned char* rowAt(unsigned char* p, int r) { return p + static_cast<size_t>(r) * kRowBlocks * kBlockSize; }

  VEMO_SM4_INLINE void load(const Policy& policy, const unsigned char* in, size_t count) {
    const V swap = Isa::table(kByteSwap);
    each<kSets>([&](auto s) VEMO_SM4_INLINE {
      each<4>([&](auto k) VEMO_SM4_INLINE {
        constexpr int r = 4 * decltype(s)::value + decltype(k)::value;
        x[s][k] = Isa::shuffle(Isa::load(rowAt(in, r), rowBlocks(r, count)), swap);
      });
      transpose<Isa>(x[s]);
      each<4>([&](auto k) VEMO_SM4_INLINE { x[s][k] = policy.enter(x[s][k]); });
    });
  }

  // Round i for every set: word W = i % 4 becomes X(i+4) = X(i) ^ T(X(i+1) ^ X(i+2) ^ X(i+3)
  // ^ rk(i)), X(i+3) being the word the round before wrote.
  template <int W>
  VEMO_SM4_INLINE void round(const Policy& policy, V key) {
    each<kSets>([&](auto s) VEMO_SM4_INLINE {
      V* w = x[s];
      w[W] = policy.next(Isa::xor3(Isa::xor_(w[(W + 1) % 4], key), w[(W + 2) % 4], w[(W + 3) % 4]), w[W]);
    });
  }

  // The same, chained: `nextKey` is rk(i+1) (0 after the last round).
  template <int W>
  VEMO_SM4_INLINE void chainedRound(const Policy& policy, V nextKey) {
    each<kSets>([&](auto s) VEMO_SM4_INLINE {
      V* w = x[s];
      const V others = Isa::xor3(w[(W + 2) % 4], w[(W + 3) % 4], nextKey);
      in[s] = policy.next(in[s], Isa::xor_(w[W], others));
      w[W] = Isa::xor_(in[s], others);
    });
  }

  VEMO_SM4_INLINE void rounds(const Policy& policy, const Keys& keys) {
    if constexpr (kChained) {
      const V key = keys(0);
      each<kSets>([&](auto s) VEMO_SM4_INLINE { in[s] = Isa::xor3(Isa::xor_(x[s][1], key), x[s][2], x[s][3]); });
      for (int i = 0; i < kRounds; i += 4) {
        chainedRound<0>(policy, keys(i + 1));
        chainedRound<1>(policy, keys(i + 2));
        chainedRound<2>(policy, keys(i + 3));
        chainedRound<3>(policy, i + 4 < kRounds ? keys(i + 4) : Isa::zero());
      }
    } else {
      for (int i = 0; i < kRounds; i += 4) {
        round<0>(policy, keys(i));
        round<1>(policy, keys(i + 1));
        round<2>(policy, keys(i + 2));
        round<3>(policy, keys(i + 3));
      }
    }
  }

  // The reverse transform R (X35, X34, X33, X32), back to rows of blocks in memory order.
  VEMO_SM4_INLINE void finish(const Policy& policy) {
    const V swap = Isa::table(kByteSwap);
    each<kSets>([&](auto s) VEMO_SM4_INLINE {
      V r[4] = {policy.leave(x[s][3]), policy.leave(x[s][2]), policy.leave(x[s][1]), policy.leave(x[s][0])};
      transpose<Isa>(r);
      each<4>([&](auto k) VEMO_SM4_INLINE { x[s][k] = Isa::shuffle(r[k], swap); });
    });
  }

  // CBC decryption: each block XORed with the ciphertext block before it, the first with
  // `iv`; the ciphertext is read again from `in`, which the caller has not written yet.
  VEMO_SM4_INLINE void chain(const unsigned char* in, size_t count, __m128i iv) {
    each<kSets>([&](auto s) VEMO_SM4_INLINE {
      each<4>([&](auto k) VEMO_SM4_INLINE {
        constexpr int r = 4 * decltype(s)::value + decltype(k)::value;
        const size_t n = rowBlocks(r, count);
        if (n == 0) return;
        const V before = r == 0 ? Isa::previous(Isa::load(in, n), Isa::lastBlock(iv))
                                : Isa::load(rowAt(in, r) - kBlockSize, n);
        x[s][k] = Isa::xor_(x[s][k], before);
      });
    });
  }

  VEMO_SM4_INLINE void store(unsigned char* out, size_t count) const {
    each<kSets>([&](auto s) VEMO_SM4_INLINE {
      each<4>([&](auto k) VEMO_SM4_INLINE {
        constexpr int r = 4 * decltype(s)::value + decltype(k)::value;
        Isa::store(rowAt(out, r), x[s][k], rowBlocks(r, count));
      });
    });
  }
};

// One form over `count` blocks (1 to Form::kBlocks); CBC decryption where `iv` is given,
// which it then holds the last ciphertext block. Every load from `in` comes before the
// first store, so `out` may be `in`.
template <class Form>
VEMO_SM4_INLINE inline void runForm(const unsigned long* rk, const unsigned char* in, unsigned char* out,
                                    size_t count, unsigned char* iv) {
  const typename Form::Policy policy;
  const typename Form::Keys keys(policy, rk);
  Form form;
  form.load(policy, in, count);
  form.rounds(policy, keys);
  form.finish(policy);
  if (iv != nullptr) {
    const __m128i lastCipher = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (count - 1) * kBlockSize));
    form.chain(in, count, _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv)));
    form.store(out, count);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(iv), lastCipher);
  } else {
    form.store(out, count);
  }
}

// Whole groups of the largest form: the count is a constant, so its loads and stores
// branch on nothing.
template <class Form>
__attribute__((noinline)) void runGroup(const unsigned long* rk, const unsigned char* in, unsigned char* out,
                                        unsigned char* iv) {
  runForm<Form>(rk, in, out, Form::kBlocks, iv);
}

// Fewer blocks than the largest form holds but more than the next: through a zeroed copy
// in the frame (wiped when it goes), so that the largest form's code, the most of all,
// exists once.
template <class Form>
void runGroupPart(const unsigned long* rk, const unsigned char* in, unsigned char* out, size_t count,
                  unsigned char* iv) {
  FrameSecret<unsigned char, Form::kBlocks * kBlockSize> group{};
  std::memcpy(group.data, in, count * kBlockSize);
  const __m128i lastCipher = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (count - 1) * kBlockSize));
  runGroup<Form>(rk, group.data, group.data, iv);
  std::memcpy(out, group.data, count * kBlockSize);
  if (iv != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(iv), lastCipher);
}

// The smaller forms take any count up to their size; one call per form, so that the
// rounds are not copied for each count, which only decides the rows loaded and stored.
template <class Form>
__attribute__((noinline)) void runPart(const unsigned long* rk, const unsigned char* in, unsigned char* out,
                                       size_t count, unsigned char* iv) {
  runForm<Form>(rk, in, out, count, iv);
}

// The rest after the whole groups (1 to First::kBlocks - 1 blocks) in the smallest form
// that holds it; forms are given largest first, kLargest telling whether First is the
// largest.
template <bool kLargest, class First, class... Smaller>
inline void runRest(const unsigned long* rk, const unsigned char* in, unsigned char* out, size_t count,
                    unsigned char* iv) {
  if constexpr (sizeof...(Smaller) > 0) {
    using Next = std::tuple_element_t<0, std::tuple<Smaller...>>;
    if (count <= Next::kBlocks) return runRest<false, Smaller...>(rk, in, out, count, iv);
  }
  if constexpr (kLargest) {
    runGroupPart<First>(rk, in, out, count, iv);
  } else {
    runPart<First>(rk, in, out, count, iv);
  }
}

// Path::cryptBlocks and Path::decryptCbc over Forms, largest first.
template <class Bulk, class... Smaller>
void transformWith(const unsigned long* rk, const unsigned char* in, unsigned char* out, size_t count,
                   unsigned char* iv) {
  for (; count >= Bulk::kBlocks; count -= Bulk::kBlocks) {
    runGroup<Bulk>(rk, in, out, iv);
    in += Bulk::kBlocks * kBlockSize;
    out += Bulk::kBlocks * kBlockSize;
  }
  if (count > 0) runRest<true, Bulk, Smaller...>(rk, in, out, count, iv);
}

template <class... Forms>
void cryptBlocksWith(const unsigned long round_keys[kRounds], const unsigned char* in, unsigned char* out,
                     size_t count) {
  transformWith<Forms...>(round_keys, in, out, count, nullptr);
}

template <class... Forms>
void decryptCbcWith(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                    unsigned char* out, size_t count) {
  transformWith<Forms...>(round_keys, in, out, count, iv);
}

}  // namespace
}  // namespace vemo::sm4
