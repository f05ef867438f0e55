// The block TEA codec: big-endian TEA (crypto/tea.h) in ECB over whole 8-byte blocks,
// then one final block that carries the last n % 8 bytes, zeros, and in its last byte the
// pad count 8 - n % 8 (1 to 8). So a plaintext of n bytes gives paddedSize(n) bytes, and a
// decryptor reads the pad count back from the last decrypted byte. No JNI in here.
#pragma once

#include <climits>
#include <cstddef>
#include <optional>

#include "crypto/tea.h"

namespace vemo::codec {

using tea::kBlockSize;

// The longest plaintext whose ciphertext length, 8 * (n / 8) + 8, an int can count (the
// length of a Java array, the result of the exports): 2,147,483,639 bytes.
constexpr size_t kMaxPlaintextSize = static_cast<size_t>(INT_MAX) / kBlockSize * kBlockSize - 1;

// The ciphertext size of n plaintext bytes, 8 * (n / 8) + 8; nothing for n beyond
// kMaxPlaintextSize, whose ciphertext no int can count. Callers refuse such a length
// before they pin, allocate or read anything.
constexpr std::optional<size_t> paddedSize(size_t n) {
  if (n > kMaxPlaintextSize) return std::nullopt;
  return n / kBlockSize * kBlockSize + kBlockSize;
}

// The plaintext length that decrypted blocks of `size` bytes carry: `size` minus the pad
// count, the last decrypted byte read unsigned (0 to 255). Zero or negative when the bytes
// are no ciphertext of the codec. `size` is a positive multiple of 8.
long long unpaddedLength(const unsigned char* decrypted, size_t size);

// Encrypts n bytes (at most kMaxPlaintextSize) into `out`, which has room for
// paddedSize(n) bytes and may equal `in`. Returns paddedSize(n).
size_t encryptPadded(const tea::Key& key, const unsigned char* in, size_t n, unsigned char* out);

// As encryptPadded, and writes the encryptor's progress lines to standard output (puts):
// first "进入加密函数", then for each whole block "memcpy", "VemoCard5QNEUR72", "memcpy";
// the final block prints nothing. Lines and blocks go in batches, each batch's lines
// first, so standard output holds the same bytes as one block at a time would give.
size_t encryptPaddedPrintingProgress(const tea::Key& key, const unsigned char* in, size_t n, unsigned char* out);

// Decrypts n bytes (a positive multiple of 8) into `out` (n bytes of room; may equal `in`)
// and returns the plaintext length, which is the start of `out`; nothing when the pad
// count leaves no bytes.
std::optional<size_t> decryptPadded(const tea::Key& key, const unsigned char* in, size_t n, unsigned char* out);

}  // namespace vemo::codec
