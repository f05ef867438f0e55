// The TEA codec's built-in key, joined from its pieces for the life of one call.
#pragma once

#include "base/secret.h"

namespace vemo::codec {

// Joins the key from the pieces the build made of VEMO_CODEC_KEY, together with two
// further strings that are filled and overwritten along the way and never read, so
// that the 16 key bytes never stand in a row in the library. All three are secret
// strings (base/secret.h): every block they held, those given up as they grew included,
// is zeroed before it goes. The constructor throws std::bad_alloc when memory runs out;
// callers behind JNI catch it.
//
//   const CodecKey key;
//   encryptPadded(tea::loadKey(key.bytes()), in, n, out);
class CodecKey {
 public:
  CodecKey();
  CodecKey(const CodecKey&) = delete;
  CodecKey& operator=(const CodecKey&) = delete;

  // The 16 key bytes.
  const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(key_.data()); }

 private:
  SecretString key_;
  SecretString first_;
  SecretString second_;
};

}  // namespace vemo::codec
