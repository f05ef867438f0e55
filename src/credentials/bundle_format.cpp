#include "credentials/bundle_format.h"

#include <utility>

#include "base/hex.h"
#include "base/split.h"
#include "codec/codec_key.h"
#include "codec/tea_codec.h"

namespace vemo::credentials {

SecretString bundlePlaintext(const CredentialSet& credentials) {
  SecretString plaintext;
  plaintext.reserve(credentials.appId.size() + credentials.appKey.size() + credentials.appSecret.size() + 2);
  plaintext.append(credentials.appId);
  plaintext.append("#");
  plaintext.append(credentials.appKey);
  plaintext.append("#");
  plaintext.append(credentials.appSecret);
  return plaintext;
}

std::vector<SecretString> bundlePieces(std::string_view plaintext) {
  std::vector<SecretString> pieces;
  for (std::string_view piece : splitViews(plaintext, "#", false)) pieces.emplace_back(piece);
  return pieces;
}

std::optional<SecretString> decipherBundle(const std::vector<unsigned char>& ciphertext) {
  if (ciphertext.empty() || ciphertext.size() % codec::kBlockSize != 0) return std::nullopt;
  SecretString plaintext;
  plaintext.resize(ciphertext.size());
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
  const std::optional<SecretString> plaintext = decipherBundle(ciphertext);
  if (!plaintext) return std::nullopt;
  std::vector<SecretString> pieces = bundlePieces(*plaintext);
  if (pieces.size() < kBundleCredentialCount) return std::nullopt;
  return CredentialSet{std::move(pieces[0]), std::move(pieces[1]), std::move(pieces[2])};
}

std::string makeBundle(const CredentialSet& credentials) {
  const SecretString plaintext = bundlePlaintext(credentials);
  std::vector<unsigned char> ciphertext(codec::paddedSize(plaintext.size()).value());
  const codec::CodecKey key;
  codec::encryptPadded(tea::loadKey(key.bytes()), reinterpret_cast<const unsigned char*>(plaintext.data()),
                       plaintext.size(), ciphertext.data());
  return hex::encodeCompact(ciphertext.data(), ciphertext.size());
}

}  // namespace vemo::credentials
