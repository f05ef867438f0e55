// TEA blocks, one at a time and in bulk.
#include "crypto/tea.h"

#include <cstring>
#include <utility>

#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif
#if defined(__aarch64__)
#include <sys/auxv.h>
#endif

#include "crypto/big_endian.h"

namespace vemo::tea {
namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr uint32_t kDecryptSum = 0xC6EF3720u;  // 32 * kDelta mod 2^32
constexpr int kCycles = 32;

using crypto::load32;
using crypto::store32;

// ---- Many blocks at a time ---------------------------------------------------------
//
// kVectors vectors of four 32-bit lanes each hold y (or z) of 4 * kVectors blocks. Every
// lane does exactly the scalar cycle, so the bytes are those of encryptBlock/decryptBlock;
// the independent vectors keep the vector units busy while each one waits for its own
// chain. GCC and Clang vector extensions: SSE2 on x86 (32 and 64 bits), NEON on ARM
// (armeabi-v7a and AArch64); on ARM also the NEON intrinsics that load and store a group.
//
// A half cycle is eight instructions per vector (two shifts, three additions, two XORs,
// one subtraction or addition); what else a group costs is spread over its blocks. So on
// AArch64, with 32 vector registers, a group is eight vectors (32 blocks): the sum, one
// vector for all of them, moves once per cycle, the loop is unrolled four cycles deep,
// and LD4/ST4 with REV32 move eight blocks at a time. Elsewhere (16 vector registers) a
// group is four vectors, which with the key words already fill them.
//
// The group lives in registers only if every vector is named by a constant index: the
// cycles therefore go through eachVector, which calls its step for 0, 1, ... in turn,
// instead of a loop that GCC at -O2 keeps as a loop over the group in memory (on AArch64
// that doubled the instructions per byte).

typedef uint32_t U32x4 __attribute__((vector_size(16)));
constexpr int kLanes = 4;
#if defined(__aarch64__)
constexpr int kWideVectors = 8;
#else
constexpr int kWideVectors = 4;
#endif

template <int kVectors>
struct Group {
  static constexpr size_t kBlocks = kLanes * kVectors;
  U32x4 y[kVectors];
  U32x4 z[kVectors];
};

template <typename Step, int... V>
__attribute__((always_inline)) inline void eachVectorOf(Step& step, std::integer_sequence<int, V...>) {
  (step(V), ...);
}

template <int kVectors, typename Step>
__attribute__((always_inline)) inline void eachVector(Step step) {
  eachVectorOf(step, std::make_integer_sequence<int, kVectors>{});
}

inline U32x4 splat(uint32_t w) { return U32x4{w, w, w, w}; }

// v, opaque to the compiler.
__attribute__((always_inline)) inline void opaque(U32x4& v) {
#if defined(__aarch64__)
  __asm__("" : "+w"(v));
#elif defined(__SSE2__)
  __asm__("" : "+x"(v));
#else
  (void)v;
#endif
}

#if defined(__ARM_NEON)

// LD4 splits eight blocks into the y and z words of two vectors each (blocks 0, 2, 4, 6
// and 1, 3, 5, 7), REV32 turns the big-endian words around; ST4 and REV32 put them back
// where they came from. The same bytes as load32/store32 lane by lane.
inline U32x4 fromBigEndian(uint32x4_t words) {
  return reinterpret_cast<U32x4>(vrev32q_u8(vreinterpretq_u8_u32(words)));
}
inline uint32x4_t toBigEndian(U32x4 words) {
  return vreinterpretq_u32_u8(vrev32q_u8(reinterpret_cast<uint8x16_t>(words)));
}

template <int kVectors>
__attribute__((always_inline)) inline Group<kVectors> loadGroup(const unsigned char* in) {
  static_assert(kVectors % 2 == 0, "two vectors to an LD4");
  Group<kVectors> g;
  eachVector<kVectors / 2>([&](int pair) {
    const uint32x4x4_t words = vld4q_u32(reinterpret_cast<const uint32_t*>(in + 2 * kBlockSize * kLanes * pair));
    g.y[2 * pair] = fromBigEndian(words.val[0]);
    g.z[2 * pair] = fromBigEndian(words.val[1]);
    g.y[2 * pair + 1] = fromBigEndian(words.val[2]);
    g.z[2 * pair + 1] = fromBigEndian(words.val[3]);
  });
  return g;
}

template <int kVectors>
__attribute__((always_inline)) inline void storeGroup(const Group<kVectors>& g, unsigned char* out) {
  eachVector<kVectors / 2>([&](int pair) {
    uint32x4x4_t words;
    words.val[0] = toBigEndian(g.y[2 * pair]);
    words.val[1] = toBigEndian(g.z[2 * pair]);
    words.val[2] = toBigEndian(g.y[2 * pair + 1]);
    words.val[3] = toBigEndian(g.z[2 * pair + 1]);
    vst4q_u32(reinterpret_cast<uint32_t*>(out + 2 * kBlockSize * kLanes * pair), words);
  });
}

#else

template <int kVectors>
Group<kVectors> loadGroup(const unsigned char* in) {
  Group<kVectors> g;
  for (int v = 0; v < kVectors; ++v) {
    for (int lane = 0; lane < kLanes; ++lane) {
      const unsigned char* block = in + kBlockSize * (v * kLanes + lane);
      g.y[v][lane] = load32(block);
      g.z[v][lane] = load32(block + 4);
    }
  }
  return g;
}

template <int kVectors>
void storeGroup(const Group<kVectors>& g, unsigned char* out) {
  for (int v = 0; v < kVectors; ++v) {
    for (int lane = 0; lane < kLanes; ++lane) {
      unsigned char* block = out + kBlockSize * (v * kLanes + lane);
      store32(block, g.y[v][lane]);
      store32(block + 4, g.z[v][lane]);
    }
  }
}

#endif

// A half cycle of two vectors: target[i] -= (or +=) ((v[i] << 4) + ka) ^ (v[i] + sum) ^
// ((v[i] >> 5) + kb). On AArch64 written out, the two vectors' instructions interleaved
// (so that a core that issues in order has work while each waits for the one before),
// with two scratch registers each: left to themselves, GCC and Clang schedule eight
// vectors with more scratch registers than remain beside the group, the key words and
// the sum, and spill.
#if defined(__aarch64__)
#define VEMO_TEA_EACH(op) op(0) op(1)
#define VEMO_TEA_SHL(i) "shl %[a" #i "].4s, %[v" #i "].4s, #4\n\t"
#define VEMO_TEA_ADD_SUM(i) "add %[b" #i "].4s, %[v" #i "].4s, %[sum].4s\n\t"
#define VEMO_TEA_ADD_KA(i) "add %[a" #i "].4s, %[a" #i "].4s, %[ka].4s\n\t"
#define VEMO_TEA_EOR(i) "eor %[a" #i "].16b, %[a" #i "].16b, %[b" #i "].16b\n\t"
#define VEMO_TEA_USHR(i) "ushr %[b" #i "].4s, %[v" #i "].4s, #5\n\t"
#define VEMO_TEA_ADD_KB(i) "add %[b" #i "].4s, %[b" #i "].4s, %[kb].4s\n\t"
#define VEMO_TEA_ADD(i) "add %[t" #i "].4s, %[t" #i "].4s, %[a" #i "].4s\n\t"
#define VEMO_TEA_SUB(i) "sub %[t" #i "].4s, %[t" #i "].4s, %[a" #i "].4s\n\t"
#define VEMO_TEA_HALF_CYCLE(last)                                                                         \
  VEMO_TEA_EACH(VEMO_TEA_SHL) VEMO_TEA_EACH(VEMO_TEA_ADD_SUM) VEMO_TEA_EACH(VEMO_TEA_ADD_KA)              \
  VEMO_TEA_EACH(VEMO_TEA_EOR) VEMO_TEA_EACH(VEMO_TEA_USHR) VEMO_TEA_EACH(VEMO_TEA_ADD_KB)                 \
  VEMO_TEA_EACH(VEMO_TEA_EOR) VEMO_TEA_EACH(last)
// With the SHA3 instructions: the three terms in one EOR3, seven instructions a vector.
#define VEMO_TEA_USHR_C(i) "ushr %[c" #i "].4s, %[v" #i "].4s, #5\n\t"
#define VEMO_TEA_ADD_KB_C(i) "add %[c" #i "].4s, %[c" #i "].4s, %[kb].4s\n\t"
#define VEMO_TEA_EOR3(i) "eor3 %[a" #i "].16b, %[a" #i "].16b, %[b" #i "].16b, %[c" #i "].16b\n\t"
#define VEMO_TEA_HALF_CYCLE_EOR3(last)                                                                    \
  ".arch armv8.2-a+sha3\n\t" VEMO_TEA_EACH(VEMO_TEA_SHL) VEMO_TEA_EACH(VEMO_TEA_USHR_C)                   \
  VEMO_TEA_EACH(VEMO_TEA_ADD_SUM) VEMO_TEA_EACH(VEMO_TEA_ADD_KA) VEMO_TEA_EACH(VEMO_TEA_ADD_KB_C)          \
  VEMO_TEA_EACH(VEMO_TEA_EOR3) VEMO_TEA_EACH(last)
#endif

constexpr int kHalfCycleVectors = 2;

template <bool kAdd, Variant kVariant>
__attribute__((always_inline)) inline void halfCycle(U32x4* target, const U32x4* v, U32x4 ka, U32x4 kb,
                                                     U32x4 sum) {
#if defined(__aarch64__)
  U32x4 a0, a1, b0, b1;
#define VEMO_TEA_OUTPUTS \
  [t0] "+w"(target[0]), [t1] "+w"(target[1]), [a0] "=&w"(a0), [a1] "=&w"(a1), [b0] "=&w"(b0), [b1] "=&w"(b1)
#define VEMO_TEA_INPUTS [v0] "w"(v[0]), [v1] "w"(v[1]), [ka] "w"(ka), [kb] "w"(kb), [sum] "w"(sum)
  if constexpr (kVariant == Variant::kThreeWayXor) {
    U32x4 c0, c1;
    if constexpr (kAdd) {
      __asm__(VEMO_TEA_HALF_CYCLE_EOR3(VEMO_TEA_ADD) : VEMO_TEA_OUTPUTS, [c0] "=&w"(c0), [c1] "=&w"(c1) : VEMO_TEA_INPUTS);
    } else {
      __asm__(VEMO_TEA_HALF_CYCLE_EOR3(VEMO_TEA_SUB) : VEMO_TEA_OUTPUTS, [c0] "=&w"(c0), [c1] "=&w"(c1) : VEMO_TEA_INPUTS);
    }
  } else if constexpr (kAdd) {
    __asm__(VEMO_TEA_HALF_CYCLE(VEMO_TEA_ADD) : VEMO_TEA_OUTPUTS : VEMO_TEA_INPUTS);
  } else {
    __asm__(VEMO_TEA_HALF_CYCLE(VEMO_TEA_SUB) : VEMO_TEA_OUTPUTS : VEMO_TEA_INPUTS);
  }
#undef VEMO_TEA_OUTPUTS
#undef VEMO_TEA_INPUTS
#else
  for (int i = 0; i < kHalfCycleVectors; ++i) {
    const U32x4 f = ((v[i] << 4) + ka) ^ (v[i] + sum) ^ ((v[i] >> 5) + kb);
    target[i] = kAdd ? target[i] + f : target[i] - f;
  }
#endif
}

// kUnrolled cycles at a time (on AArch64 eight, which leaves the loop's counter and branch
// a fortieth of a cycle's instructions; elsewhere two, for half the code); the sum opaque
// after each step, or the compiler would keep the sums of an iteration in registers of
// their own. The loops are unrolled by pragma, which GCC honours where it does not always
// inline a lambda this size.
#if defined(__aarch64__)
constexpr int kUnrolled = 8;
#else
constexpr int kUnrolled = 2;
#endif

struct KeyVectors {
  U32x4 k0, k1, k2, k3;
  explicit KeyVectors(const Key& key)
      : k0(splat(key.word[0])), k1(splat(key.word[1])), k2(splat(key.word[2])), k3(splat(key.word[3])) {}
};

template <Variant kVariant>
struct Encrypt {
  template <int kVectors>
  __attribute__((always_inline)) static void cycle(const KeyVectors& k, Group<kVectors>& g, U32x4 sum) {
#pragma GCC unroll 8
    for (int q = 0; q < kVectors; q += kHalfCycleVectors) halfCycle<true, kVariant>(g.y + q, g.z + q, k.k0, k.k1, sum);
#pragma GCC unroll 8
    for (int q = 0; q < kVectors; q += kHalfCycleVectors) halfCycle<true, kVariant>(g.z + q, g.y + q, k.k2, k.k3, sum);
  }
  template <int kVectors>
  static void run(const Key& key, Group<kVectors>& g) {
    const KeyVectors k(key);
    const U32x4 delta = splat(kDelta);
    U32x4 sum = splat(0);
#pragma GCC unroll 1
    for (int i = 0; i < kCycles; i += kUnrolled) {
#pragma GCC unroll 8
      for (int j = 0; j < kUnrolled; ++j) {
        sum += delta;
        opaque(sum);
        cycle(k, g, sum);
      }
    }
  }
};

template <Variant kVariant>
struct Decrypt {
  template <int kVectors>
  __attribute__((always_inline)) static void cycle(const KeyVectors& k, Group<kVectors>& g, U32x4 sum) {
#pragma GCC unroll 8
    for (int q = 0; q < kVectors; q += kHalfCycleVectors) halfCycle<false, kVariant>(g.z + q, g.y + q, k.k2, k.k3, sum);
#pragma GCC unroll 8
    for (int q = 0; q < kVectors; q += kHalfCycleVectors) halfCycle<false, kVariant>(g.y + q, g.z + q, k.k0, k.k1, sum);
  }
  template <int kVectors>
  static void run(const Key& key, Group<kVectors>& g) {
    const KeyVectors k(key);
    const U32x4 delta = splat(kDelta);
    U32x4 sum = splat(kDecryptSum);
#pragma GCC unroll 1
    for (int i = 0; i < kCycles; i += kUnrolled) {
#pragma GCC unroll 8
      for (int j = 0; j < kUnrolled; ++j) {
        cycle(k, g, sum);
        sum -= delta;
        opaque(sum);
      }
    }
  }
};

// One group from `in` to `out` (which may be `in`).
template <class Transform, int kVectors>
__attribute__((always_inline)) inline void transformGroup(const Key& key, const unsigned char* in,
                                                          unsigned char* out) {
  Group<kVectors> g = loadGroup<kVectors>(in);
  Transform::run(key, g);
  storeGroup<kVectors>(g, out);
}

// Whole wide groups straight from `in`; the rest in groups of half the size, the last one
// through a zeroed local copy, wiped when it goes. The group and the key words live in
// registers for speed, so no variable holds them that a destructor could wipe; what the
// compiler spills of them, and what stays in the vector registers, the secret scope of the
// entry that called this clears (base/secret_scope.h).
template <class Transform>
void transformBlocks(const Key& key, const unsigned char* in, unsigned char* out, size_t count) {
  constexpr int kNarrow = kWideVectors > 4 ? kWideVectors / 2 : kWideVectors;
  constexpr size_t kWide = Group<kWideVectors>::kBlocks, kRest = Group<kNarrow>::kBlocks;
  for (; count >= kWide; count -= kWide) {
    transformGroup<Transform, kWideVectors>(key, in, out);
    in += kWide * kBlockSize;
    out += kWide * kBlockSize;
  }
  for (; count >= kRest; count -= kRest) {
    transformGroup<Transform, kNarrow>(key, in, out);
    in += kRest * kBlockSize;
    out += kRest * kBlockSize;
  }
  if (count == 0) return;
  SecretArray<unsigned char, kRest * kBlockSize> tail{};
  std::memcpy(tail.data, in, count * kBlockSize);
  transformGroup<Transform, kNarrow>(key, tail.data, tail.data);
  std::memcpy(out, tail.data, count * kBlockSize);
}

#if defined(__aarch64__)
constexpr bool kBuildsThreeWayXor = true;
// The SHA3 instructions (EOR3 among them) are an optional Armv8.2 extension; the kernel
// reports them as HWCAP_SHA3 in AT_HWCAP (bit 17; arch/arm64/include/uapi/asm/hwcap.h).
bool hasThreeWayXor() { return (getauxval(AT_HWCAP) & (1UL << 17)) != 0; }
#else
constexpr bool kBuildsThreeWayXor = false;
bool hasThreeWayXor() { return false; }
#endif

Variant bestVariant() {
  static const Variant best = hasThreeWayXor() ? Variant::kThreeWayXor : Variant::kPlain;
  return best;
}

}  // namespace

Key loadKey(const unsigned char* key) {
  return Key{{load32(key), load32(key + 4), load32(key + 8), load32(key + 12)}};
}

void encryptBlock(const Key& key, const unsigned char* in, unsigned char* out) {
  uint32_t y = load32(in), z = load32(in + 4), sum = 0;
  for (int i = 0; i < kCycles; ++i) {
    sum += kDelta;
    y += ((z << 4) + key.word[0]) ^ (z + sum) ^ ((z >> 5) + key.word[1]);
    z += ((y << 4) + key.word[2]) ^ (y + sum) ^ ((y >> 5) + key.word[3]);
  }
  store32(out, y);
  store32(out + 4, z);
}

void decryptBlock(const Key& key, const unsigned char* in, unsigned char* out) {
  uint32_t y = load32(in), z = load32(in + 4), sum = kDecryptSum;
  for (int i = 0; i < kCycles; ++i) {
    z -= ((y << 4) + key.word[2]) ^ (y + sum) ^ ((y >> 5) + key.word[3]);
    y -= ((z << 4) + key.word[0]) ^ (z + sum) ^ ((z >> 5) + key.word[1]);
    sum -= kDelta;
  }
  store32(out, y);
  store32(out + 4, z);
}

bool offered(Variant variant) { return variant == Variant::kPlain || bestVariant() == variant; }

void encryptBlocks(const Key& key, const unsigned char* in, unsigned char* out, size_t count, Variant variant) {
  if constexpr (kBuildsThreeWayXor) {
    if (variant == Variant::kThreeWayXor) return transformBlocks<Encrypt<Variant::kThreeWayXor>>(key, in, out, count);
  }
  transformBlocks<Encrypt<Variant::kPlain>>(key, in, out, count);
}

void decryptBlocks(const Key& key, const unsigned char* in, unsigned char* out, size_t count, Variant variant) {
  if constexpr (kBuildsThreeWayXor) {
    if (variant == Variant::kThreeWayXor) return transformBlocks<Decrypt<Variant::kThreeWayXor>>(key, in, out, count);
  }
  transformBlocks<Decrypt<Variant::kPlain>>(key, in, out, count);
}

void encryptBlocks(const Key& key, const unsigned char* in, unsigned char* out, size_t count) {
  encryptBlocks(key, in, out, count, bestVariant());
}

void decryptBlocks(const Key& key, const unsigned char* in, unsigned char* out, size_t count) {
  decryptBlocks(key, in, out, count, bestVariant());
}

}  // namespace vemo::tea
