// Keys that the library carries as build settings are kept in pieces, scattered in a
// constant pool by the build (cmake/KeyPieces.cmake), and joined at run time, so that no
// key stands in a row in the library file. This is what a join needs. No JNI here.
//
//   const unsigned char* pool = hiddenPool(pieces::kPool);
//   SecretString key;
//   key.reserve(pieces::kKeySize);
//   for (const KeyPiece& piece : pieces::kKeyPieces) appendPiece(key, pool, piece);
#pragma once

#include <string_view>

#include "base/secret.h"

namespace vemo {

// Where a piece lies in its pool.
struct KeyPiece {
  unsigned char offset;
  unsigned char length;
};

// The pool's address, hidden from the optimiser: loads through it cannot be folded into
// constants, which could otherwise be merged into one literal of the whole key.
inline const unsigned char* hiddenPool(const unsigned char* pool) {
  __asm__("" : "+r"(pool));
  return pool;
}

// Appends the piece's bytes from the (hidden) pool.
inline void appendPiece(SecretString& to, const unsigned char* pool, KeyPiece piece) {
  to.append(std::string_view(reinterpret_cast<const char*>(pool + piece.offset), piece.length));
}

}  // namespace vemo
