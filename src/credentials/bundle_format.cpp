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

namespace {

BundleReading refused(BundleRefusal refusal, size_t count = 0) { return BundleReading{std::nullopt, refusal, count, 0}; }

// Position (from 1) of the first character that is not a hex digit, or 0 when all are.
size_t firstNonHexDigit(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (hex::digitValue(static_cast<unsigned char>(text[i])) < 0) return i + 1;
  }
  return 0;
}

// The plaintext of whole blocks of ciphertext: nothing when the pad count leaves no byte.
std::optional<SecretString> decipherBlocks(const std::vector<unsigned char>& ciphertext) {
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

}  // namespace

BundleReading readBundle(const char* text, size_t length, HexDigits digits) {
  if (length == 0) return refused(BundleRefusal::kEmpty);
  if (length % 2 != 0) return refused(BundleRefusal::kOddDigitCount, length);
  if (digits == HexDigits::kStrict) {
    const size_t position = firstNonHexDigit(text, length);
    if (position != 0) return refused(BundleRefusal::kNotHexDigit, position);
  }
  std::vector<unsigned char> ciphertext(length / 2);
  if (ciphertext.size() % codec::kBlockSize != 0) return refused(BundleRefusal::kNotWholeBlocks, ciphertext.size());
  hex::decodeCompact(text, ciphertext.size(), ciphertext.data());
  const std::optional<SecretString> plaintext = decipherBlocks(ciphertext);
  if (!plaintext) return refused(BundleRefusal::kNothingAfterPadding);
  std::vector<SecretString> pieces = bundlePieces(*plaintext);
  if (pieces.size() < kBundleCredentialCount) return refused(BundleRefusal::kTooFewPieces, pieces.size());
  return BundleReading{CredentialSet{std::move(pieces[0]), std::move(pieces[1]), std::move(pieces[2])},
                       BundleRefusal::kNone, 0, pieces.size() - kBundleCredentialCount};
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
