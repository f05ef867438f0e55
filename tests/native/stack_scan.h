// Copies of a secret in the stack just below the caller, where the frames of the functions
// it called last lay: what a wiped buffer or a wiped frame must not leave there.
//
//   const Bytes words = keyWordsInMemory(key);              // patterns made before the call
//   VemoCardEF8H9UJD(cipher, n, key, out);
//   EXPECT_EQ(copiesBelowCaller(plaintext), 0);             // the very next calls
//   EXPECT_EQ(wordsBelowCaller(words), 0);
#pragma once

#include <cstdint>
#include <cstring>

#include "test_bytes.h"

namespace vemo::testing {

constexpr size_t kMinCopy = 16;
// How far below the caller's frame the scans look, and the stretch right below it that they
// skip: the scan's own frame, and where the test's own small helpers (a parameter's
// lambda, an unoptimised build's frames of the constructors that made the inputs) lay.
constexpr size_t kScanDepth = 32 * 1024;
constexpr size_t kCallerFrame = 512;

// Whether `secret` has a stretch of `minRun` bytes or more that stands at `at`. Inlined, so
// that looking makes no call, whose frame would overwrite what is looked at; the memory it
// reads belongs to no frame any more, which AddressSanitizer would flag.
__attribute__((always_inline, no_sanitize("address"))) inline bool copyAt(const unsigned char* at,
                                                                           const unsigned char* end,
                                                                           const Bytes& secret, size_t minRun) {
  for (size_t k = 0; k + minRun <= secret.size(); ++k) {
    size_t n = 0;
    while (k + n < secret.size() && at + n < end && at[n] == secret[k + n]) ++n;
    if (n >= minRun) return true;
  }
  return false;
}

// How many copies of a stretch of at least `minRun` bytes of `secret` stand in the stack
// below the caller's frame. It calls nothing while it looks, and skips its own small frame.
__attribute__((noinline, no_sanitize("address"))) inline int copiesBelowCaller(const Bytes& secret,
                                                                                size_t minRun = kMinCopy) {
  const auto* frame = static_cast<const unsigned char*>(__builtin_frame_address(0));
  const unsigned char* end = frame - kCallerFrame;
  int copies = 0;
  for (const unsigned char* at = frame - kScanDepth; at + minRun <= end; ++at) {
    if (copyAt(at, end, secret, minRun)) {
      ++copies;
      at += minRun - 1;
    }
  }
  return copies;
}

// How many of the 4-byte words of `words` stand, each alone, at an address that is a
// multiple of 4 in the stack below the caller's frame: where a 32-bit word lies that the
// processor kept, in memory or spilled from a register.
__attribute__((noinline, no_sanitize("address"))) inline int wordsBelowCaller(const Bytes& words) {
  const auto* frame = static_cast<const unsigned char*>(__builtin_frame_address(0));
  const auto end = reinterpret_cast<uintptr_t>(frame - kCallerFrame);
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(frame) - kScanDepth) & ~uintptr_t{3};
  int copies = 0;
  for (uintptr_t at = begin; at + 4 <= end; at += 4) {
    const auto* here = reinterpret_cast<const unsigned char*>(at);
    for (size_t k = 0; k + 4 <= words.size(); k += 4) {
      if (here[0] == words[k] && here[1] == words[k + 1] && here[2] == words[k + 2] && here[3] == words[k + 3]) {
        ++copies;
        break;
      }
    }
  }
  return copies;
}

// The frames right below the caller's that hold what is no secret and stays there: the
// function the test called and the export's own (their return addresses and arguments,
// above the stretch the export's scope zeroes), larger in an unoptimised build.
#if defined(__OPTIMIZE__)
constexpr size_t kCallFrames = kCallerFrame;
#else
constexpr size_t kCallFrames = 4 * kCallerFrame;
#endif

// How many bytes of the stack below those frames are not zero: after a call made right
// after clearStackBelowCaller, whatever the call wrote there and left, secret or not.
__attribute__((noinline, no_sanitize("address"))) inline size_t nonZeroBytesBelowCaller() {
  const auto* frame = static_cast<const unsigned char*>(__builtin_frame_address(0));
  size_t count = 0;
  for (const unsigned char* at = frame - kScanDepth; at < frame - kCallFrames; ++at) count += *at != 0;
  return count;
}

// Zeroes the stretch the scans look at, so that what the test itself left there while it
// made its patterns and inputs (an unoptimised build keeps every local in its frame) cannot
// be taken for what the code under test left.
__attribute__((noinline)) inline void clearStackBelowCaller() {
  volatile unsigned char below[kScanDepth];
  for (size_t i = 0; i < sizeof below; ++i) below[i] = 0;
}

// A key's big-endian words as this processor holds them in memory (TEA's key, SM4's key).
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
