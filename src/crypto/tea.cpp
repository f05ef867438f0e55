// TEA blocks, the bulk block loops, and the codec's two buffer routines.
#include "crypto/tea.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bridge/native_utils.h"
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

// ---- Progress lines of the buffer encryptor -------------------------------------------

// What puts writes for one whole block: "memcpy", "VemoCard5QNEUR72", "memcpy", each
// with its newline. The lines of many blocks go out in one puts of their joined text
// without the last newline, which puts adds: the same bytes, far fewer calls.
constexpr char kBlockLines[] = "memcpy\nVemoCard5QNEUR72\nmemcpy";
constexpr size_t kBlockLinesSize = sizeof(kBlockLines);  // the text and its newline
constexpr size_t kLineBatchBlocks = 1024;

// The joined lines of kLineBatchBlocks blocks. Filled on first use rather than stored:
// as a constant they would add 32 KB of repeated text to the library file.
const char* lineBatch() {
  static char text[kLineBatchBlocks * kBlockLinesSize];
  static const bool filled = [] {
    for (size_t b = 0; b < kLineBatchBlocks; ++b) {
      std::memcpy(text + b * kBlockLinesSize, kBlockLines, kBlockLinesSize - 1);
      text[b * kBlockLinesSize + kBlockLinesSize - 1] = '\n';
    }
    text[sizeof(text) - 1] = '\0';
    return true;
  }();
  (void)filled;
  return text;
}

void putBlockLines(size_t blocks) {
  if (blocks == kLineBatchBlocks) {
    std::puts(lineBatch());
    return;
  }
  for (size_t b = 0; b < blocks; ++b) std::puts(kBlockLines);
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

namespace {

// The final block: the r = n%8 last plaintext bytes, zeros, and the pad count 8 - r.
void encryptFinalBlock(const Key& key, const unsigned char* in, size_t n, unsigned char* out) {
  const size_t whole = n / kBlockSize * kBlockSize;
  const size_t rest = n - whole;
  unsigned char last[kBlockSize] = {};
  if (rest != 0) std::memcpy(last, in + whole, rest);
  last[kBlockSize - 1] = static_cast<unsigned char>(kBlockSize - rest);
  encryptBlock(key, last, out + whole);
}

}  // namespace

size_t encryptPadded(const Key& key, const unsigned char* in, size_t n, unsigned char* out) {
  encryptBlocks(key, in, out, n / kBlockSize);
  encryptFinalBlock(key, in, n, out);
  return n / kBlockSize * kBlockSize + kBlockSize;
}

}  // namespace vemo::tea

using vemo::tea::kBlockSize;

void VemoCard5QNEUR72(const unsigned char* in, const unsigned char* key, unsigned char* out) {
  vemo::tea::encryptBlock(vemo::tea::loadKey(key), in, out);
}

void VemoCard9DCV8T7P(const unsigned char* in, const unsigned char* key, unsigned char* out) {
  vemo::tea::decryptBlock(vemo::tea::loadKey(key), in, out);
}

// The opening line, then per whole block the three lines, the final block without any.
// Lines and blocks go in batches: each batch's lines, then its blocks, so the output on
// standard output is byte for byte that of one block at a time.
int VemoCardA6DJMK4U(const unsigned char* in, int n, const unsigned char* key, unsigned char* out) {
  if (n < 0) return 0;
  std::puts("进入加密函数");
  const vemo::tea::Key words = vemo::tea::loadKey(key);
  const size_t blocks = static_cast<size_t>(n) / kBlockSize;
  for (size_t done = 0; done < blocks;) {
    const size_t batch = std::min(blocks - done, vemo::tea::kLineBatchBlocks);
    vemo::tea::putBlockLines(batch);
    vemo::tea::encryptBlocks(words, in + done * kBlockSize, out + done * kBlockSize, batch);
    done += batch;
  }
  vemo::tea::encryptFinalBlock(words, in, static_cast<size_t>(n), out);
  return static_cast<int>(blocks * kBlockSize + kBlockSize);
}

int VemoCardEF8H9UJD(const unsigned char* in, int n, const unsigned char* key, unsigned char* out) {
  if (n < static_cast<int>(kBlockSize)) return 0;
  const size_t blocks = static_cast<size_t>(n) / kBlockSize;
  vemo::tea::decryptBlocks(vemo::tea::loadKey(key), in, out, blocks);
  return static_cast<int>(blocks * kBlockSize) - out[blocks * kBlockSize - 1];
}
