#include "credentials/bundle_format.h"

#include <utility>

#include "base/hex.h"
#include "base/split.h"
#include "codec/codec_key.h"
#include "codec/tea_codec.h"

namespace vemo::credentials {

std::string bundlePlaintext(const CredentialSet& credentials) {
  return credentials.appId + "#" + credentials.appKey + "#" + credentials.appSecret;
}

std::vector<std::string> bundlePieces(const std::string& plaintext) { return splitText(plaintext, "#", false); }

std::optional<std::string> decipherBundle(const std::vector<unsigned char>& ciphertext) {
  if (ciphertext.empty() || ciphertext.size() % codec::kBlockSize != 0) return std::nullopt;
  std::string plaintext(ciphertext.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
  const codec::CodecKey key;
  const std::optional<size_t> length =
      codec::decryptPadded(tea::loadKey(key.bytes()), ciphertext.data(), ciphertext.size(), out);
  if (!length) return std::nullopt;
  plaintext.resize(*length);
  return plaintext;
}

std::optional<CredentialSet> readBundle(const char* text, size_t length) {
  if (length % 2 != 0) return std::nullopt;
  std::vector<unsigned char> ciphertext(length / 2);
  hex::decodeCompact(text, ciphertext.size(), ciphertext.data());
  const std::optional<std::string> plaintext = decipherBundle(ciphertext);
  if (!plaintext) return std::nullopt;
  std::vector<std::string> pieces = bundlePieces(*plaintext);
  if (pieces.size() < kBundleCredentialCount) return std::nullopt;
  return CredentialSet{std::move(pieces[0]), std::move(pieces[1]), std::move(pieces[2])};
}

std::string makeBundle(const CredentialSet& credentials) {
  const std::string plaintext = bundlePlaintext(credentials);
  std::vector<unsigned char> ciphertext(codec::paddedSize(plaintext.size()).value());
  const codec::CodecKey key;
  codec::encryptPadded(tea::loadKey(key.bytes()), reinterpret_cast<const unsigned char*>(plaintext.data()),
                       plaintext.size(), ciphertext.data());
  return hex::encodeCompact(ciphertext.data(), ciphertext.size());
}

}  // namespace vemo::credentials
