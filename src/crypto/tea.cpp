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
// chain. GCC and Clang vector extensions: SSE2 on x86 (32 and 64 bits) and NEON on
// armeabi-v7a; on AArch64 the cycles are written out in asm; on ARM the NEON intrinsics
// load and store a group.
//
// A half cycle is eight instructions per vector (two shifts, three additions, two XORs,
// one subtraction or addition; seven with EOR3); what else a group costs is spread over its
// blocks. So on AArch64, with 32 vector registers, a group is eight vectors (32 blocks),
// the key words stay in registers from one group to the next, the sums of four cycles come
// from a table in one LD4R, the loop runs eight cycles an iteration, and LD4/ST4 with REV32
// move eight blocks at a time: about 62 instructions a group besides the cycles, a quarter
// of an instruction per byte. Elsewhere (16 vector registers) a group is four vectors,
// which with the key words already fill them, and the sum, one vector for all of them,
// moves once per cycle.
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

#if defined(__ARM_NEON)

// p, on AArch64 opaque to the compiler: each LD4 and ST4 then moves its pointer on itself
// (post-index) where Clang would otherwise compute every address of a group apart. 32-bit
// ARM's VLD4 and VST4 move their pointer on already.
template <typename T>
__attribute__((always_inline)) inline T* opaque(T* p) {
#if defined(__aarch64__)
  __asm__("" : "+r"(p));
#endif
  return p;
}

// LD4 splits eight blocks into the y and z words of two vectors each (blocks 0, 2, 4, 6
// and 1, 3, 5, 7), REV32 turns the big-endian words around; ST4 and REV32 put them back
// where they came from. The same bytes as load32/store32 lane by lane. Both move their
// pointer on past the group.
inline U32x4 fromBigEndian(uint32x4_t words) {
  return reinterpret_cast<U32x4>(vrev32q_u8(vreinterpretq_u8_u32(words)));
}
inline uint32x4_t toBigEndian(U32x4 words) {
  return vreinterpretq_u32_u8(vrev32q_u8(reinterpret_cast<uint8x16_t>(words)));
}

template <int kVectors>
__attribute__((always_inline)) inline Group<kVectors> loadGroup(const unsigned char*& in) {
  static_assert(kVectors % 2 == 0, "two vectors to an LD4");
  Group<kVectors> g;
  eachVector<kVectors / 2>([&](int pair) {
    const uint32x4x4_t words = vld4q_u32(reinterpret_cast<const uint32_t*>(in));
    in = opaque(in + 2 * kBlockSize * kLanes);
    g.y[2 * pair] = fromBigEndian(words.val[0]);
    g.z[2 * pair] = fromBigEndian(words.val[1]);
    g.y[2 * pair + 1] = fromBigEndian(words.val[2]);
    g.z[2 * pair + 1] = fromBigEndian(words.val[3]);
  });
  return g;
}

template <int kVectors>
__attribute__((always_inline)) inline void storeGroup(const Group<kVectors>& g, unsigned char*& out) {
  eachVector<kVectors / 2>([&](int pair) {
    uint32x4x4_t words;
    words.val[0] = toBigEndian(g.y[2 * pair]);
    words.val[1] = toBigEndian(g.z[2 * pair]);
    words.val[2] = toBigEndian(g.y[2 * pair + 1]);
    words.val[3] = toBigEndian(g.z[2 * pair + 1]);
    vst4q_u32(reinterpret_cast<uint32_t*>(out), words);
    out = opaque(out + 2 * kBlockSize * kLanes);
  });
}

#else

// Lane by lane; both move their pointer on past the group.
template <int kVectors>
Group<kVectors> loadGroup(const unsigned char*& in) {
  Group<kVectors> g;
  for (int v = 0; v < kVectors; ++v) {
    for (int lane = 0; lane < kLanes; ++lane) {
      const unsigned char* block = in + kBlockSize * (v * kLanes + lane);
      g.y[v][lane] = load32(block);
      g.z[v][lane] = load32(block + 4);
    }
  }
  in += Group<kVectors>::kBlocks * kBlockSize;
  return g;
}

template <int kVectors>
void storeGroup(const Group<kVectors>& g, unsigned char*& out) {
  for (int v = 0; v < kVectors; ++v) {
    for (int lane = 0; lane < kLanes; ++lane) {
      unsigned char* block = out + kBlockSize * (v * kLanes + lane);
      store32(block, g.y[v][lane]);
      store32(block + 4, g.z[v][lane]);
    }
  }
  out += Group<kVectors>::kBlocks * kBlockSize;
}

#endif

struct KeyVectors {
  U32x4 k0, k1, k2, k3;
  explicit KeyVectors(const Key& key)
      : k0(splat(key.word[0])), k1(splat(key.word[1])), k2(splat(key.word[2])), k3(splat(key.word[3])) {}
};

// The sum of each cycle, in the order a direction takes them (on AArch64 read from here;
// elsewhere stepped by the loop from the first one). Public constants, read at the same
// addresses whatever the key and the data.
struct CycleSums {
  alignas(16) uint32_t word[kCycles];
};
constexpr CycleSums cycleSums(bool encrypt) {
  CycleSums sums{};
  for (int i = 0; i < kCycles; ++i) sums.word[i] = kDelta * static_cast<uint32_t>(encrypt ? i + 1 : kCycles - i);
  return sums;
}

template <bool kEncrypt>
struct Direction {
  static constexpr CycleSums kSums = cycleSums(kEncrypt);
  static constexpr uint32_t kFirstSum = kSums.word[0];
  static constexpr uint32_t kStep = kEncrypt ? kDelta : 0u - kDelta;
};
static_assert(Direction<false>::kFirstSum == kDecryptSum && Direction<true>::kSums.word[kCycles - 1] == kDecryptSum);

#if defined(__aarch64__)

// ---- AArch64: four cycles of a whole group to an asm statement --------------------------
//
// Written out rather than left to the compiler, which with eight vectors, the key words,
// the sums and the scratch registers in 32 vector registers schedules loads early and
// spills. Each statement loads the next four sums with one LD4R (broadcast each to all
// lanes of v28-v31: a fourth of an instruction a cycle, where stepping a sum vector by
// delta takes one) and runs four cycles on them, two vectors at a time, the two vectors'
// instructions interleaved so that a core that issues in order has work while each waits
// for the one before. Scratch registers are named (v24-v27, and v22-v23 too for EOR3): the
// group and the key words take twenty of the other vector registers, so nothing spills.
//
// A half cycle of vectors i and j: T[i] -= (or +=) ((V[i] << 4) + KA) ^ (V[i] + S) ^
// ((V[i] >> 5) + KB), eight instructions a vector.
#define VEMO_TEA_HALF_PLAIN(i, j, T, V, KA, KB, S, OP) \
  "shl v24.4s, %[" #V #i "].4s, #4\n\t"                \
  "shl v25.4s, %[" #V #j "].4s, #4\n\t"                \
  "add v26.4s, %[" #V #i "].4s, " #S ".4s\n\t"         \
  "add v27.4s, %[" #V #j "].4s, " #S ".4s\n\t"         \
  "add v24.4s, v24.4s, %[" #KA "].4s\n\t"              \
  "add v25.4s, v25.4s, %[" #KA "].4s\n\t"              \
  "eor v24.16b, v24.16b, v26.16b\n\t"                  \
  "eor v25.16b, v25.16b, v27.16b\n\t"                  \
  "ushr v26.4s, %[" #V #i "].4s, #5\n\t"               \
  "ushr v27.4s, %[" #V #j "].4s, #5\n\t"               \
  "add v26.4s, v26.4s, %[" #KB "].4s\n\t"              \
  "add v27.4s, v27.4s, %[" #KB "].4s\n\t"              \
  "eor v24.16b, v24.16b, v26.16b\n\t"                  \
  "eor v25.16b, v25.16b, v27.16b\n\t"                  \
  #OP " %[" #T #i "].4s, %[" #T #i "].4s, v24.4s\n\t"  \
  #OP " %[" #T #j "].4s, %[" #T #j "].4s, v25.4s\n\t"
// With the SHA3 instructions: the three terms in one EOR3, seven instructions a vector.
#define VEMO_TEA_HALF_EOR3(i, j, T, V, KA, KB, S, OP)               \
  "shl v22.4s, %[" #V #i "].4s, #4\n\t"                             \
  "shl v23.4s, %[" #V #j "].4s, #4\n\t"                             \
  "ushr v26.4s, %[" #V #i "].4s, #5\n\t"                            \
  "ushr v27.4s, %[" #V #j "].4s, #5\n\t"                            \
  "add v24.4s, %[" #V #i "].4s, " #S ".4s\n\t"                      \
  "add v25.4s, %[" #V #j "].4s, " #S ".4s\n\t"                      \
  "add v22.4s, v22.4s, %[" #KA "].4s\n\t"                           \
  "add v23.4s, v23.4s, %[" #KA "].4s\n\t"                           \
  "add v26.4s, v26.4s, %[" #KB "].4s\n\t"                           \
  "add v27.4s, v27.4s, %[" #KB "].4s\n\t"                           \
  "eor3 v22.16b, v22.16b, v24.16b, v26.16b\n\t"                     \
  "eor3 v23.16b, v23.16b, v25.16b, v27.16b\n\t"                     \
  #OP " %[" #T #i "].4s, %[" #T #i "].4s, v22.4s\n\t"               \
  #OP " %[" #T #j "].4s, %[" #T #j "].4s, v23.4s\n\t"
#define VEMO_TEA_PAIRS4(HALF, ...) HALF(0, 1, __VA_ARGS__) HALF(2, 3, __VA_ARGS__)
#define VEMO_TEA_PAIRS8(HALF, ...) VEMO_TEA_PAIRS4(HALF, __VA_ARGS__) HALF(4, 5, __VA_ARGS__) HALF(6, 7, __VA_ARGS__)
#define VEMO_TEA_ENCRYPT_CYCLE(PAIRS, HALF, S) PAIRS(HALF, y, z, k0, k1, S, add) PAIRS(HALF, z, y, k2, k3, S, add)
#define VEMO_TEA_DECRYPT_CYCLE(PAIRS, HALF, S) PAIRS(HALF, z, y, k2, k3, S, sub) PAIRS(HALF, y, z, k0, k1, S, sub)
#define VEMO_TEA_HALF_PLAIN_ARCH ""
#define VEMO_TEA_HALF_EOR3_ARCH ".arch armv8.2-a+sha3\n\t"
#define VEMO_TEA_FOUR_CYCLES(CYCLE, PAIRS, HALF)                                                             \
  HALF##_ARCH                                                                                                \
  "ld4r {v28.4s-v31.4s}, [%[sums]], #16\n\t" CYCLE(PAIRS, HALF, v28) CYCLE(PAIRS, HALF, v29) CYCLE(PAIRS, HALF, v30) \
      CYCLE(PAIRS, HALF, v31)
// The group's vectors from kFirst on, four or eight of them.
#define VEMO_TEA_GROUP4                                                                           \
  [y0] "+w"(g.y[kFirst]), [y1] "+w"(g.y[kFirst + 1]), [y2] "+w"(g.y[kFirst + 2]),                 \
      [y3] "+w"(g.y[kFirst + 3]), [z0] "+w"(g.z[kFirst]), [z1] "+w"(g.z[kFirst + 1]),             \
      [z2] "+w"(g.z[kFirst + 2]), [z3] "+w"(g.z[kFirst + 3])
#define VEMO_TEA_GROUP8                                                                                          \
  VEMO_TEA_GROUP4, [y4] "+w"(g.y[4]), [y5] "+w"(g.y[5]), [y6] "+w"(g.y[6]), [y7] "+w"(g.y[7]), [z4] "+w"(g.z[4]), \
      [z5] "+w"(g.z[5]), [z6] "+w"(g.z[6]), [z7] "+w"(g.z[7])
#define VEMO_TEA_INPUTS \
  [k0] "w"(k.k0), [k1] "w"(k.k1), [k2] "w"(k.k2), [k3] "w"(k.k3), "m"(*reinterpret_cast<const uint32_t(*)[4]>(sums))
#define VEMO_TEA_CLOBBERS_PLAIN "v24", "v25", "v26", "v27", "v28", "v29", "v30", "v31"
#define VEMO_TEA_ASM(CYCLE, PAIRS, HALF, GROUP, ...) \
  __asm__(VEMO_TEA_FOUR_CYCLES(CYCLE, PAIRS, HALF) : GROUP, [sums] "+r"(sums) : VEMO_TEA_INPUTS : __VA_ARGS__)

// Four cycles of kWidth vectors of the group from kFirst on, from the sums at `sums`, which
// moves on by four.
template <bool kEncrypt, Variant kVariant, int kWidth, int kFirst, int kVectors>
__attribute__((always_inline)) inline void fourCyclesOf(const KeyVectors& k, Group<kVectors>& g,
                                                        const uint32_t*& sums) {
  static_assert((kWidth == 4 || (kWidth == 8 && kFirst == 0)) && kFirst + kWidth <= kVectors, "four or eight vectors");
  constexpr bool kEor3 = kVariant == Variant::kThreeWayXor, kWide = kWidth == 8;
  if constexpr (kEncrypt && !kEor3 && kWide) {
    VEMO_TEA_ASM(VEMO_TEA_ENCRYPT_CYCLE, VEMO_TEA_PAIRS8, VEMO_TEA_HALF_PLAIN, VEMO_TEA_GROUP8, VEMO_TEA_CLOBBERS_PLAIN);
  } else if constexpr (kEncrypt && !kEor3) {
    VEMO_TEA_ASM(VEMO_TEA_ENCRYPT_CYCLE, VEMO_TEA_PAIRS4, VEMO_TEA_HALF_PLAIN, VEMO_TEA_GROUP4, VEMO_TEA_CLOBBERS_PLAIN);
  } else if constexpr (kEncrypt && kWide) {
    VEMO_TEA_ASM(VEMO_TEA_ENCRYPT_CYCLE, VEMO_TEA_PAIRS8, VEMO_TEA_HALF_EOR3, VEMO_TEA_GROUP8, VEMO_TEA_CLOBBERS_PLAIN,
                 "v22", "v23");
  } else if constexpr (kEncrypt) {
    VEMO_TEA_ASM(VEMO_TEA_ENCRYPT_CYCLE, VEMO_TEA_PAIRS4, VEMO_TEA_HALF_EOR3, VEMO_TEA_GROUP4, VEMO_TEA_CLOBBERS_PLAIN,
                 "v22", "v23");
  } else if constexpr (!kEor3 && kWide) {
    VEMO_TEA_ASM(VEMO_TEA_DECRYPT_CYCLE, VEMO_TEA_PAIRS8, VEMO_TEA_HALF_PLAIN, VEMO_TEA_GROUP8, VEMO_TEA_CLOBBERS_PLAIN);
  } else if constexpr (!kEor3) {
    VEMO_TEA_ASM(VEMO_TEA_DECRYPT_CYCLE, VEMO_TEA_PAIRS4, VEMO_TEA_HALF_PLAIN, VEMO_TEA_GROUP4, VEMO_TEA_CLOBBERS_PLAIN);
  } else if constexpr (kWide) {
    VEMO_TEA_ASM(VEMO_TEA_DECRYPT_CYCLE, VEMO_TEA_PAIRS8, VEMO_TEA_HALF_EOR3, VEMO_TEA_GROUP8, VEMO_TEA_CLOBBERS_PLAIN,
                 "v22", "v23");
  } else {
    VEMO_TEA_ASM(VEMO_TEA_DECRYPT_CYCLE, VEMO_TEA_PAIRS4, VEMO_TEA_HALF_EOR3, VEMO_TEA_GROUP4, VEMO_TEA_CLOBBERS_PLAIN,
                 "v22", "v23");
  }
}

// Four cycles of the whole group. GCC takes at most 30 operands to an asm statement, an
// in-out one counting twice, so there eight vectors go as two statements of four, each
// loading the same four sums (one LD4R more a statement, about 0.03 instructions per byte);
// Clang takes the eight in one.
template <bool kEncrypt, Variant kVariant, int kVectors>
__attribute__((always_inline)) inline void fourCycles(const KeyVectors& k, Group<kVectors>& g,
                                                      const uint32_t*& sums) {
#if defined(__clang__)
  fourCyclesOf<kEncrypt, kVariant, kVectors, 0>(k, g, sums);
#else
  if constexpr (kVectors == 8) {
    const uint32_t* same = sums;
    fourCyclesOf<kEncrypt, kVariant, 4, 0>(k, g, same);
    fourCyclesOf<kEncrypt, kVariant, 4, 4>(k, g, sums);
  } else {
    fourCyclesOf<kEncrypt, kVariant, 4, 0>(k, g, sums);
  }
#endif
}

// The key words stay in registers from one group to the next.
using GroupKey = KeyVectors;
inline KeyVectors groupKey(const Key& key) { return KeyVectors(key); }

// Eight cycles to an iteration: the loop's compare and branch are two of its 900 to 1,030
// instructions.
template <bool kEncrypt, Variant kVariant, int kVectors>
__attribute__((always_inline)) inline void runCycles(const KeyVectors& k, Group<kVectors>& g) {
  const uint32_t* sums = Direction<kEncrypt>::kSums.word;
  const uint32_t* const end = sums + kCycles;
  static_assert(kCycles % 8 == 0, "whole iterations");
#pragma GCC unroll 1
  while (sums != end) {
    fourCycles<kEncrypt, kVariant>(k, g, sums);
    fourCycles<kEncrypt, kVariant>(k, g, sums);
  }
}

#else

// ---- Elsewhere: vector extensions -----------------------------------------------------

// v, opaque to the compiler.
__attribute__((always_inline)) inline void opaque(U32x4& v) {
#if defined(__SSE2__)
  __asm__("" : "+x"(v));
#else
  (void)v;
#endif
}

// A half cycle of two vectors: target[i] -= (or +=) ((v[i] << 4) + ka) ^ (v[i] + sum) ^
// ((v[i] >> 5) + kb).
constexpr int kHalfCycleVectors = 2;

template <bool kAdd>
__attribute__((always_inline)) inline void halfCycle(U32x4* target, const U32x4* v, U32x4 ka, U32x4 kb,
                                                     U32x4 sum) {
  for (int i = 0; i < kHalfCycleVectors; ++i) {
    const U32x4 f = ((v[i] << 4) + ka) ^ (v[i] + sum) ^ ((v[i] >> 5) + kb);
    target[i] = kAdd ? target[i] + f : target[i] - f;
  }
}

template <bool kEncrypt, int kVectors>
__attribute__((always_inline)) inline void cycle(const KeyVectors& k, Group<kVectors>& g, U32x4 sum) {
  if constexpr (kEncrypt) {
#pragma GCC unroll 8
    for (int q = 0; q < kVectors; q += kHalfCycleVectors) halfCycle<true>(g.y + q, g.z + q, k.k0, k.k1, sum);
#pragma GCC unroll 8
    for (int q = 0; q < kVectors; q += kHalfCycleVectors) halfCycle<true>(g.z + q, g.y + q, k.k2, k.k3, sum);
  } else {
#pragma GCC unroll 8
    for (int q = 0; q < kVectors; q += kHalfCycleVectors) halfCycle<false>(g.z + q, g.y + q, k.k2, k.k3, sum);
#pragma GCC unroll 8
    for (int q = 0; q < kVectors; q += kHalfCycleVectors) halfCycle<false>(g.y + q, g.z + q, k.k0, k.k1, sum);
  }
}

// Two cycles at a time; the sum opaque after each step, or the compiler would keep the
// sums of an iteration in registers of their own. The loops are unrolled by pragma, which
// GCC honours where it does not always inline a lambda this size.
template <bool kEncrypt, int kVectors>
__attribute__((always_inline)) inline void runCyclesInline(const KeyVectors& k, Group<kVectors>& g) {
  constexpr int kUnrolled = 2;
  const U32x4 step = splat(Direction<kEncrypt>::kStep);
  U32x4 sum = splat(Direction<kEncrypt>::kFirstSum);
#pragma GCC unroll 1
  for (int i = 0; i < kCycles; i += kUnrolled) {
#pragma GCC unroll 8
    for (int j = 0; j < kUnrolled; ++j) {
      cycle<kEncrypt>(k, g, sum);
      sum += step;
      opaque(sum);
    }
  }
}

// How the group loop meets the cycles. On x86 they are inlined into it, the key words built
// once for all groups. On 32-bit ARM, where the group, the key words, the sum and the
// scratch vectors fill the sixteen Q registers, the loop's own values beside them make the
// compiler spill inside the cycles (about 1 % more instructions per byte), so there the
// cycles are a function of their own, which builds the key words on each call.
#if defined(__ARM_NEON)
using GroupKey = Key;
inline const Key& groupKey(const Key& key) { return key; }
template <bool kEncrypt, Variant, int kVectors>
__attribute__((noinline)) void runCycles(const Key& key, Group<kVectors>& g) {
  runCyclesInline<kEncrypt>(KeyVectors(key), g);
}
#else
using GroupKey = KeyVectors;
inline KeyVectors groupKey(const Key& key) { return KeyVectors(key); }
template <bool kEncrypt, Variant, int kVectors>
__attribute__((always_inline)) inline void runCycles(const KeyVectors& k, Group<kVectors>& g) {
  runCyclesInline<kEncrypt>(k, g);
}
#endif

#endif

// One group from `in` to `out` (which may be `in`), each moved on past the group.
template <bool kEncrypt, Variant kVariant, int kVectors>
__attribute__((always_inline)) inline void transformGroup(const GroupKey& k, const unsigned char*& in,
                                                          unsigned char*& out) {
  Group<kVectors> g = loadGroup<kVectors>(in);
  runCycles<kEncrypt, kVariant>(k, g);
  storeGroup<kVectors>(g, out);
}

// Whole wide groups straight from `in`; the rest in groups of half the size, the last one
// through a zeroed local copy, wiped when it goes. The group and the key words live in
// registers for speed, so no variable holds them that a destructor could wipe; what the
// compiler spills of them, and what stays in the vector registers, the secret scope of the
// entry that called this clears (base/secret_scope.h).
template <bool kEncrypt, Variant kVariant>
void transformBlocks(const Key& key, const unsigned char* in, unsigned char* out, size_t count) {
  constexpr int kNarrow = kWideVectors > 4 ? kWideVectors / 2 : kWideVectors;
  constexpr size_t kWide = Group<kWideVectors>::kBlocks, kRest = Group<kNarrow>::kBlocks;
  const GroupKey& k = groupKey(key);
  for (; count >= kWide; count -= kWide) {
    transformGroup<kEncrypt, kVariant, kWideVectors>(k, in, out);
  }
  for (; count >= kRest; count -= kRest) {
    transformGroup<kEncrypt, kVariant, kNarrow>(k, in, out);
  }
  if (count == 0) return;
  SecretArray<unsigned char, kRest * kBlockSize> tail{};
  std::memcpy(tail.data, in, count * kBlockSize);
  const unsigned char* tailIn = tail.data;
  unsigned char* tailOut = tail.data;
  transformGroup<kEncrypt, kVariant, kNarrow>(k, tailIn, tailOut);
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
    if (variant == Variant::kThreeWayXor) return transformBlocks<true, Variant::kThreeWayXor>(key, in, out, count);
  }
  transformBlocks<true, Variant::kPlain>(key, in, out, count);
}

void decryptBlocks(const Key& key, const unsigned char* in, unsigned char* out, size_t count, Variant variant) {
  if constexpr (kBuildsThreeWayXor) {
    if (variant == Variant::kThreeWayXor) return transformBlocks<false, Variant::kThreeWayXor>(key, in, out, count);
  }
  transformBlocks<false, Variant::kPlain>(key, in, out, count);
}

void encryptBlocks(const Key& key, const unsigned char* in, unsigned char* out, size_t count) {
  encryptBlocks(key, in, out, count, bestVariant());
}

void decryptBlocks(const Key& key, const unsigned char* in, unsigned char* out, size_t count) {
  decryptBlocks(key, in, out, count, bestVariant());
}

}  // namespace vemo::tea
