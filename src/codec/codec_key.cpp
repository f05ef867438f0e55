#include "codec/codec_key.h"

#include "base/key_pieces.h"
#include "codec_key_pieces.h"  // generated from VEMO_CODEC_KEY

namespace vemo::codec {

CodecKey::CodecKey() {
  const unsigned char* pool = hiddenPool(pieces::kPool);
  const KeyPiece* k = pieces::kKeyPieces;
  const KeyPiece* f = pieces::kFillers;
  // Room for the whole key first, so that no partial copy is left behind by a growth.
  key_.reserve(pieces::kKeySize);
  appendPiece(first_, pool, f[0]);
  appendPiece(key_, pool, k[0]);
  appendPiece(second_, pool, f[1]);
  appendPiece(key_, pool, k[1]);
  appendPiece(first_, pool, f[2]);
  appendPiece(key_, pool, k[2]);
  appendPiece(key_, pool, k[3]);
  first_ = key_;
  appendPiece(first_, pool, f[3]);
  appendPiece(key_, pool, k[4]);
  appendPiece(second_, pool, f[4]);
  appendPiece(key_, pool, k[5]);
  appendPiece(key_, pool, k[6]);
  second_ = key_;
  appendPiece(second_, pool, f[5]);
  appendPiece(key_, pool, k[7]);
  appendPiece(first_, pool, f[6]);
  appendPiece(key_, pool, k[8]);
  appendPiece(key_, pool, k[9]);
  appendPiece(second_, pool, f[7]);
  appendPiece(key_, pool, k[10]);
  appendPiece(key_, pool, k[11]);
  appendPiece(first_, pool, f[8]);
  appendPiece(key_, pool, k[12]);
  appendPiece(key_, pool, k[13]);
  appendPiece(second_, pool, f[9]);
  appendPiece(key_, pool, k[14]);
}

}  // namespace vemo::codec
