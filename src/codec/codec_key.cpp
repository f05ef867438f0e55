#include "codec/codec_key.h"

#include <cstring>

#include "codec_key_pieces.h"  // generated from VEMO_CODEC_KEY

namespace vemo::codec {
namespace {

using pieces::Piece;

// The pointer's value, hidden from the optimiser: loads through it cannot be folded into
// constants, which could otherwise be merged into one 16-byte literal of the whole key.
const unsigned char* opaque(const unsigned char* p) {
  __asm__("" : "+r"(p));
  return p;
}

void append(std::string& s, const unsigned char* pool, Piece piece) {
  s.append(reinterpret_cast<const char*>(pool + piece.offset), piece.length);
}

// Zeroes the whole buffer, spare capacity included, in a way the compiler keeps.
void wipe(std::string& s) {
  s.resize(s.capacity());
  char* data = &s[0];
  std::memset(data, 0, s.size());
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace

CodecKey::CodecKey() {
  const unsigned char* pool = opaque(pieces::kPool);
  const Piece* k = pieces::kKeyPieces;
  const Piece* f = pieces::kFillers;
  // Room for the whole key first, so that no partial copy is left behind by a growth.
  key_.reserve(16);
  append(first_, pool, f[0]);
  append(key_, pool, k[0]);
  append(second_, pool, f[1]);
  append(key_, pool, k[1]);
  append(first_, pool, f[2]);
  append(key_, pool, k[2]);
  append(key_, pool, k[3]);
  first_ = key_;
  append(first_, pool, f[3]);
  append(key_, pool, k[4]);
  append(second_, pool, f[4]);
  append(key_, pool, k[5]);
  append(key_, pool, k[6]);
  second_ = key_;
  append(second_, pool, f[5]);
  append(key_, pool, k[7]);
  append(first_, pool, f[6]);
  append(key_, pool, k[8]);
  append(key_, pool, k[9]);
  append(second_, pool, f[7]);
  append(key_, pool, k[10]);
  append(key_, pool, k[11]);
  append(first_, pool, f[8]);
  append(key_, pool, k[12]);
  append(key_, pool, k[13]);
  append(second_, pool, f[9]);
  append(key_, pool, k[14]);
}

CodecKey::~CodecKey() {
  wipe(key_);
  wipe(first_);
  wipe(second_);
}

}  // namespace vemo::codec
