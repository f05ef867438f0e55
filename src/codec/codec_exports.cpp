// The codec's plain exports over caller buffers, under the key the caller gives. Their
// opaque names are the ones native callers link against. Each runs in a secret scope
// (base/secret_scope.h): the key words and the data leave nothing in the stack or the
// registers.
#include "base/secret_scope.h"
#include "codec/tea_codec.h"
#include "vemoCpp/vemoCpp.h"

using vemo::codec::kBlockSize;
using vemo::kCipherStack;

void VemoCard5QNEUR72(const unsigned char* in, const unsigned char* key, unsigned char* out) {
  vemo::secretWork<kCipherStack>([&] { vemo::tea::encryptBlock(vemo::tea::loadKey(key), in, out); });
}

void VemoCard9DCV8T7P(const unsigned char* in, const unsigned char* key, unsigned char* out) {
  vemo::secretWork<kCipherStack>([&] { vemo::tea::decryptBlock(vemo::tea::loadKey(key), in, out); });
}

int VemoCardA6DJMK4U(const unsigned char* in, int n, const unsigned char* key, unsigned char* out) {
  // A ciphertext length that no int can count is refused before anything is read or printed.
  if (n < 0 || !vemo::codec::paddedSize(static_cast<size_t>(n))) return 0;
  return vemo::secretWork<kCipherStack>([&] {
    return static_cast<int>(
        vemo::codec::encryptPaddedPrintingProgress(vemo::tea::loadKey(key), in, static_cast<size_t>(n), out));
  });
}

int VemoCardEF8H9UJD(const unsigned char* in, int n, const unsigned char* key, unsigned char* out) {
  if (n < static_cast<int>(kBlockSize)) return 0;
  return vemo::secretWork<kCipherStack>([&] {
    const size_t whole = static_cast<size_t>(n) / kBlockSize * kBlockSize;
    vemo::tea::decryptBlocks(vemo::tea::loadKey(key), in, out, whole / kBlockSize);
    return static_cast<int>(vemo::codec::unpaddedLength(out, whole));
  });
}
