// SM4 round trips on any key, chaining value and length, in buffers of exactly the size
// the interface names (whole 16-byte blocks, a partial last block rounded up):
//  - ECB and CBC decryption undo encryption;
//  - in place gives the same bytes as out of place;
//  - CBC over two calls split at a block boundary equals one call;
//  - every SM4 path this CPU offers gives the portable path's bytes and chaining value.
#include <algorithm>
#include <cstring>
#include <vector>

#include "crypto/sm4_internal.h"
#include "fuzz_support.h"
#include "vemoCpp/sm4.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes padded(const std::string& text) {
  Bytes out((text.size() + 15) / 16 * 16, 0);
  if (!text.empty()) std::memcpy(out.data(), text.data(), text.size());
  return out;
}

// The three loops of `path` over `plain` (whole blocks) with the round keys of `ctx`: ECB,
// CBC encryption and CBC decryption of the CBC ciphertext, one after the other in one buffer.
Bytes loopsOf(const vemo::sm4::Path& path, const sm4_ctx& enc, const sm4_ctx& dec, const std::string& ivText,
              const Bytes& plain) {
  const size_t blocks = plain.size() / 16;
  Bytes out(3 * plain.size() + 32);
  if (blocks == 0) return out;
  path.cryptBlocks(enc.round_keys, plain.data(), out.data(), blocks);
  Bytes iv(ivText.begin(), ivText.end());
  unsigned char* cbc = out.data() + plain.size();
  path.encryptCbc(enc.round_keys, iv.data(), plain.data(), cbc, blocks);
  std::copy(iv.begin(), iv.end(), out.end() - 32);
  iv.assign(ivText.begin(), ivText.end());
  path.decryptCbc(dec.round_keys, iv.data(), cbc, cbc + plain.size(), blocks);
  std::copy(iv.begin(), iv.end(), out.end() - 16);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vemo::fuzz::Input input(data, size);
  std::string keyText = input.bytes(16);
  keyText.resize(16, '\0');
  std::string ivText = input.bytes(16);
  ivText.resize(16, '\0');
  const bool cbc = input.flag();
  const size_t splitBlocks = input.byte();
  const std::string text = input.rest();
  if (text.size() > 1 << 16) return 0;

  const auto* key = reinterpret_cast<const unsigned char*>(keyText.data());
  const int length = static_cast<int>(text.size());
  const Bytes plain = padded(text);

  sm4_ctx enc;
  sm4_ctx dec;
  sm4_setkey_enc(&enc, key);
  sm4_setkey_dec(&dec, key);

  Bytes cipher(plain.size());
  Bytes back(plain.size());
  Bytes inPlace = plain;
  if (!cbc) {
    sm4_crypt_ecb(&enc, SM4_MODE_ENCRYPT, length, plain.data(), cipher.data());
    sm4_crypt_ecb(&enc, SM4_MODE_ENCRYPT, length, inPlace.data(), inPlace.data());
    sm4_crypt_ecb(&dec, SM4_MODE_DECRYPT, length, cipher.data(), back.data());
  } else {
    Bytes iv(ivText.begin(), ivText.end());
    sm4_crypt_cbc(&enc, SM4_MODE_ENCRYPT, length, iv.data(), plain.data(), cipher.data());
    VEMO_FUZZ_CHECK(plain.empty() || std::memcmp(iv.data(), cipher.data() + cipher.size() - 16, 16) == 0);

    iv.assign(ivText.begin(), ivText.end());
    sm4_crypt_cbc(&enc, SM4_MODE_ENCRYPT, length, iv.data(), inPlace.data(), inPlace.data());

    // Two calls that share the chaining value, split at a block boundary.
    const size_t first = std::min(splitBlocks * 16, plain.size());
    Bytes chunked(plain.size());
    iv.assign(ivText.begin(), ivText.end());
    sm4_crypt_cbc(&enc, SM4_MODE_ENCRYPT, static_cast<int>(first), iv.data(), plain.data(), chunked.data());
    sm4_crypt_cbc(&enc, SM4_MODE_ENCRYPT, static_cast<int>(plain.size() - first), iv.data(),
                  plain.data() + first, chunked.data() + first);
    VEMO_FUZZ_CHECK(chunked == cipher);

    iv.assign(ivText.begin(), ivText.end());
    sm4_crypt_cbc(&dec, SM4_MODE_DECRYPT, length, iv.data(), cipher.data(), back.data());
  }
  VEMO_FUZZ_CHECK(inPlace == cipher);
  VEMO_FUZZ_CHECK(back == plain);

  const Bytes expected = loopsOf(vemo::sm4::kPortablePath, enc, dec, ivText, plain);
  for (const vemo::sm4::Path* path : vemo::sm4::builtPaths()) {
    if (!vemo::sm4::offered(*path) || path == &vemo::sm4::kPortablePath) continue;
    sm4_ctx pathEnc;
    path->expandKey(pathEnc.round_keys, key);
    VEMO_FUZZ_CHECK(std::memcmp(pathEnc.round_keys, enc.round_keys, sizeof enc.round_keys) == 0);
    VEMO_FUZZ_CHECK(loopsOf(*path, enc, dec, ivText, plain) == expected);
  }
  return 0;
}
