// 32-bit words read from and written to byte strings most significant byte first, as
// both ciphers take their data and key words, whatever the processor's byte order.
#pragma once

#include <cstdint>

namespace vemo::crypto {

inline uint32_t load32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void store32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

}  // namespace vemo::crypto
