// TEA blocks, one at a time and in bulk.
#include "crypto/tea.h"

#include <cstring>

#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif

#include "crypto/big_endian.h"

namespace vemo::tea {
namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr uint32_t kDecryptSum = 0xC6EF3720u;  // 32 * kDelta mod 2^32
constexpr int kCycles = 32;

using crypto::load32;
using crypto::store32;

// ---- Sixteen blocks at a time --------------------------------------------------------
//
// Four vectors of four 32-bit lanes each hold y (or z) of sixteen blocks. Every lane does
// exactly the scalar cycle, so the bytes are those of encryptBlock/decryptBlock; the four
// independent vectors keep the vector units busy while each one waits for its own chain.
// GCC and Clang vector extensions: SSE2 on x86 (32 and 64 bits), NEON on ARM (armeabi-v7a
// and AArch64); on ARM also the NEON intrinsics that load and store a group.
//
// The group lives in registers only if every vector is named by a constant index: the
// cycles therefore go through eachVector, which calls its step for 0 to 3 in turn, instead
// of a loop that GCC at -O2 keeps as a loop over the group in memory (on AArch64 that
// doubled the instructions per byte).

typedef uint32_t U32x4 __attribute__((vector_size(16)));
constexpr int kLanes = 4;
constexpr int kVectors = 4;
constexpr size_t kGroupBlocks = kLanes * kVectors;

struct Group {
  U32x4 y[kVectors];
  U32x4 z[kVectors];
};

template <typename Step>
__attribute__((always_inline)) inline void eachVector(Step step) {
  static_assert(kVectors == 4, "one call per vector");
  step(0);
  step(1);
  step(2);
  step(3);
}

#if defined(__ARM_NEON)

// LD2 splits four blocks into their y and z words, REV32 turns the big-endian words
// around; ST2 and REV32 put them back. The same bytes as load32/store32 lane by lane, in
// three instructions per four blocks instead of one store per byte.
__attribute__((always_inline)) inline Group loadGroup(const unsigned char* in) {
  Group g;
  eachVector([&](int v) {
    const uint32x4x2_t words = vld2q_u32(reinterpret_cast<const uint32_t*>(in + kBlockSize * kLanes * v));
    g.y[v] = reinterpret_cast<U32x4>(vrev32q_u8(vreinterpretq_u8_u32(words.val[0])));
    g.z[v] = reinterpret_cast<U32x4>(vrev32q_u8(vreinterpretq_u8_u32(words.val[1])));
  });
  return g;
}

__attribute__((always_inline)) inline void storeGroup(const Group& g, unsigned char* out) {
  eachVector([&](int v) {
    uint32x4x2_t words;
    words.val[0] = vreinterpretq_u32_u8(vrev32q_u8(reinterpret_cast<uint8x16_t>(g.y[v])));
    words.val[1] = vreinterpretq_u32_u8(vrev32q_u8(reinterpret_cast<uint8x16_t>(g.z[v])));
    vst2q_u32(reinterpret_cast<uint32_t*>(out + kBlockSize * kLanes * v), words);
  });
}

#else

Group loadGroup(const unsigned char* in) {
  Group g;
  for (int v = 0; v < kVectors; ++v) {
    for (int lane = 0; lane < kLanes; ++lane) {
      const unsigned char* block = in + kBlockSize * (v * kLanes + lane);
      g.y[v][lane] = load32(block);
      g.z[v][lane] = load32(block + 4);
    }
  }
  return g;
}

void storeGroup(const Group& g, unsigned char* out) {
  for (int v = 0; v < kVectors; ++v) {
    for (int lane = 0; lane < kLanes; ++lane) {
      unsigned char* block = out + kBlockSize * (v * kLanes + lane);
      store32(block, g.y[v][lane]);
      store32(block + 4, g.z[v][lane]);
    }
  }
}

#endif

void encryptGroup(const Key& key, Group& g) {
  const uint32_t k0 = key.word[0], k1 = key.word[1], k2 = key.word[2], k3 = key.word[3];
  uint32_t sum = 0;
  for (int i = 0; i < kCycles; ++i) {
    sum += kDelta;
    eachVector([&](int v) { g.y[v] += ((g.z[v] << 4) + k0) ^ (g.z[v] + sum) ^ ((g.z[v] >> 5) + k1); });
    eachVector([&](int v) { g.z[v] += ((g.y[v] << 4) + k2) ^ (g.y[v] + sum) ^ ((g.y[v] >> 5) + k3); });
  }
}

void decryptGroup(const Key& key, Group& g) {
  const uint32_t k0 = key.word[0], k1 = key.word[1], k2 = key.word[2], k3 = key.word[3];
  uint32_t sum = kDecryptSum;
  for (int i = 0; i < kCycles; ++i) {
    eachVector([&](int v) { g.z[v] -= ((g.y[v] << 4) + k2) ^ (g.y[v] + sum) ^ ((g.y[v] >> 5) + k3); });
    eachVector([&](int v) { g.y[v] -= ((g.z[v] << 4) + k0) ^ (g.z[v] + sum) ^ ((g.z[v] >> 5) + k1); });
    sum -= kDelta;
  }
}

// Whole groups straight from `in`; a last partial group through a zeroed local copy,
// wiped when it goes. The group and the key words live in registers for speed, so no
// variable holds them that a destructor could wipe; what the compiler spills of them, and
// what stays in the vector registers, the secret scope of the entry that called this
// clears (base/secret_scope.h).
template <void (*Transform)(const Key&, Group&)>
void transformBlocks(const Key& key, const unsigned char* in, unsigned char* out, size_t count) {
  for (; count >= kGroupBlocks; count -= kGroupBlocks) {
    Group g = loadGroup(in);
    Transform(key, g);
    storeGroup(g, out);
    in += kGroupBlocks * kBlockSize;
    out += kGroupBlocks * kBlockSize;
  }
  if (count == 0) return;
  SecretArray<unsigned char, kGroupBlocks * kBlockSize> tail{};
  std::memcpy(tail.data, in, count * kBlockSize);
  Group g = loadGroup(tail.data);
  Transform(key, g);
  storeGroup(g, tail.data);
  std::memcpy(out, tail.data, count * kBlockSize);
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

void encryptBlocks(const Key& key, const unsigned char* in, unsigned char* out, size_t count) {
  transformBlocks<encryptGroup>(key, in, out, count);
}

void decryptBlocks(const Key& key, const unsigned char* in, unsigned char* out, size_t count) {
  transformBlocks<decryptGroup>(key, in, out, count);
}

}  // namespace vemo::tea
