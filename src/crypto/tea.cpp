// TEA blocks, one at a time and in bulk.
#include "crypto/tea.h"

#include <cstring>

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
// GCC and Clang vector extensions: SSE2 on x86-64, NEON on AArch64, no intrinsics.

typedef uint32_t U32x4 __attribute__((vector_size(16)));
constexpr int kLanes = 4;
constexpr int kVectors = 4;
constexpr size_t kGroupBlocks = kLanes * kVectors;

struct Group {
  U32x4 y[kVectors];
  U32x4 z[kVectors];
};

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

void encryptGroup(const Key& key, Group& g) {
  const uint32_t k0 = key.word[0], k1 = key.word[1], k2 = key.word[2], k3 = key.word[3];
  uint32_t sum = 0;
  for (int i = 0; i < kCycles; ++i) {
    sum += kDelta;
    for (int v = 0; v < kVectors; ++v) g.y[v] += ((g.z[v] << 4) + k0) ^ (g.z[v] + sum) ^ ((g.z[v] >> 5) + k1);
    for (int v = 0; v < kVectors; ++v) g.z[v] += ((g.y[v] << 4) + k2) ^ (g.y[v] + sum) ^ ((g.y[v] >> 5) + k3);
  }
}

void decryptGroup(const Key& key, Group& g) {
  const uint32_t k0 = key.word[0], k1 = key.word[1], k2 = key.word[2], k3 = key.word[3];
  uint32_t sum = kDecryptSum;
  for (int i = 0; i < kCycles; ++i) {
    for (int v = 0; v < kVectors; ++v) g.z[v] -= ((g.y[v] << 4) + k2) ^ (g.y[v] + sum) ^ ((g.y[v] >> 5) + k3);
    for (int v = 0; v < kVectors; ++v) g.y[v] -= ((g.z[v] << 4) + k0) ^ (g.z[v] + sum) ^ ((g.z[v] >> 5) + k1);
    sum -= kDelta;
  }
}

// Whole groups straight from `in`; a last partial group through a zeroed local copy.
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
  unsigned char tail[kGroupBlocks * kBlockSize] = {};
  std::memcpy(tail, in, count * kBlockSize);
  Group g = loadGroup(tail);
  Transform(key, g);
  storeGroup(g, tail);
  std::memcpy(out, tail, count * kBlockSize);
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
