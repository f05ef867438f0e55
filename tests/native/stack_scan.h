// Copies of a secret in the stack just below the caller, where the frames of the functions
// it called last lay: what a wiped buffer or a wiped frame must not leave there.
//
//   VemoCardEF8H9UJD(cipher, n, key, out);
//   EXPECT_EQ(copiesBelowCaller(plaintext), 0);   // the very next call
#pragma once

#include <cstdint>
#include <cstring>

#include "test_bytes.h"

namespace vemo::testing {

constexpr size_t kMinCopy = 16;

// Whether `secret` has a stretch of kMinCopy bytes or more that stands at `at`. Inlined, so
// that looking makes no call, whose frame would overwrite what is looked at; the memory it
// reads belongs to no frame any more, which AddressSanitizer would flag.
__attribute__((always_inline, no_sanitize("address"))) inline bool copyAt(const unsigned char* at,
                                                                           const unsigned char* end,
                                                                           const Bytes& secret) {
  for (size_t k = 0; k + kMinCopy <= secret.size(); ++k) {
    size_t n = 0;
    while (k + n < secret.size() && at + n < end && at[n] == secret[k + n]) ++n;
    if (n >= kMinCopy) return true;
  }
  return false;
}

// How many copies of a stretch of `secret` stand in the 32 KiB of stack below the caller's
// frame. It calls nothing while it looks, and skips its own small frame.
__attribute__((noinline, no_sanitize("address"))) inline int copiesBelowCaller(const Bytes& secret) {
  const auto* frame = static_cast<const unsigned char*>(__builtin_frame_address(0));
  const unsigned char* end = frame - 128;
  int copies = 0;
  for (const unsigned char* at = frame - 32 * 1024; at + kMinCopy <= end; ++at) {
    if (copyAt(at, end, secret)) {
      ++copies;
      at += kMinCopy - 1;
    }
  }
  return copies;
}

// A TEA key's four big-endian words as this processor holds them in memory.
inline Bytes keyWordsInMemory(const Bytes& key) {
  Bytes words(key.size());
  for (size_t i = 0; i + 4 <= key.size(); i += 4) {
    const uint32_t word = static_cast<uint32_t>(key[i]) << 24 | static_cast<uint32_t>(key[i + 1]) << 16 |
                          static_cast<uint32_t>(key[i + 2]) << 8 | key[i + 3];
    std::memcpy(&words[i], &word, 4);
  }
  return words;
}

}  // namespace vemo::testing
