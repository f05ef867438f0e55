#include "codec/tea_codec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vemo::codec {
namespace {

// ---- Progress lines of the printing encryptor -------------------------------------------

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

// The final block: the r = n % 8 last plaintext bytes, zeros, and the pad count 8 - r.
void encryptFinalBlock(const tea::Key& key, const unsigned char* in, size_t n, unsigned char* out) {
  const size_t whole = n / kBlockSize * kBlockSize;
  const size_t rest = n - whole;
  SecretArray<unsigned char, kBlockSize> last{};
  if (rest != 0) std::memcpy(last.data, in + whole, rest);
  last.data[kBlockSize - 1] = static_cast<unsigned char>(kBlockSize - rest);
  tea::encryptBlock(key, last.data, out + whole);
}

}  // namespace

long long unpaddedLength(const unsigned char* decrypted, size_t size) {
  return static_cast<long long>(size) - decrypted[size - 1];
}

size_t encryptPadded(const tea::Key& key, const unsigned char* in, size_t n, unsigned char* out) {
  tea::encryptBlocks(key, in, out, n / kBlockSize);
  encryptFinalBlock(key, in, n, out);
  return *paddedSize(n);
}

size_t encryptPaddedPrintingProgress(const tea::Key& key, const unsigned char* in, size_t n, unsigned char* out) {
  std::puts("进入加密函数");
  const size_t blocks = n / kBlockSize;
  for (size_t done = 0; done < blocks;) {
    const size_t batch = std::min(blocks - done, kLineBatchBlocks);
    putBlockLines(batch);
    tea::encryptBlocks(key, in + done * kBlockSize, out + done * kBlockSize, batch);
    done += batch;
  }
  encryptFinalBlock(key, in, n, out);
  return *paddedSize(n);
}

std::optional<size_t> decryptPadded(const tea::Key& key, const unsigned char* in, size_t n, unsigned char* out) {
  tea::decryptBlocks(key, in, out, n / kBlockSize);
  const long long length = unpaddedLength(out, n);
  if (length <= 0) return std::nullopt;
  return static_cast<size_t>(length);
}

}  // namespace vemo::codec
