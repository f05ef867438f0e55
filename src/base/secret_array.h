// Zeroing memory that held a secret, and a fixed-size scratch array that does it on every
// way out of its scope. Nothing here is emitted as code of its own in the including file:
// wipe is defined once (secret.cpp) and SecretArray's destructor is always inlined into a
// call of it, so a file compiled for more than the ABI's baseline (an SM4 path's) may use
// both without giving the linker a copy, built for that instruction set, to keep for the
// whole library.
#pragma once

#include <cstddef>

namespace vemo {

// Zeroes `size` bytes at `data` in a way the compiler keeps even when the memory is
// never read again (a plain memset before a free is a dead store it may drop).
void wipe(void* data, size_t size) noexcept;

// A fixed-size scratch array for secrets in a function's own frame (a cipher's partial
// group, a final block, a copy of round keys), wiped when it goes out of scope, on every
// way out. `{}` zeroes it first; without it the bytes start undefined.
//
//   SecretArray<unsigned char, 8> block{};
//   std::memcpy(block.data, in, rest);
template <typename T, size_t N>
struct SecretArray {
  T data[N];
  __attribute__((always_inline)) ~SecretArray() { wipe(data, sizeof data); }
  static constexpr size_t size() { return N; }
};

}  // namespace vemo
