// The credential bundle's reading, as buildEncodeKey does it: any plaintext, enciphered
// under the codec key and written as compact hex, reads back as its first three pieces
// between "#", or as nothing with fewer pieces; the credentials read are what the slots
// then hold. The fuzzer's bytes are also read as bundle text themselves, which must be
// read or refused, never crash.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/hex.h"
#include "base/secret.h"
#include "codec/codec_key.h"
#include "codec/tea_codec.h"
#include "credentials/bundle_format.h"
#include "credentials/credential_store.h"
#include "fuzz_support.h"

namespace credentials = vemo::credentials;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  credentials::readBundle(reinterpret_cast<const char*>(data), size, credentials::HexDigits::kLenient);
  credentials::readBundle(reinterpret_cast<const char*>(data), size, credentials::HexDigits::kStrict);

  std::vector<unsigned char> cipher(vemo::codec::paddedSize(size).value());
  {
    const vemo::codec::CodecKey key;
    vemo::codec::encryptPadded(vemo::tea::loadKey(key.bytes()), data, size, cipher.data());
  }
  const std::string text = vemo::hex::encodeCompact(cipher.data(), cipher.size());
  const std::optional<credentials::CredentialSet> read =
      credentials::readBundle(text.data(), text.size(), credentials::HexDigits::kLenient).credentials;

  const std::vector<vemo::SecretString> pieces =
      credentials::bundlePieces(std::string_view(reinterpret_cast<const char*>(data), size));
  if (pieces.size() < credentials::kBundleCredentialCount) {
    VEMO_FUZZ_CHECK(!read);
    return 0;
  }
  for (const vemo::SecretString& piece : pieces) {
    VEMO_FUZZ_CHECK(!piece.empty() && piece.view().find('#') == std::string_view::npos);
  }
  VEMO_FUZZ_CHECK(read && read->appId == pieces[0] && read->appKey == pieces[1] && read->appSecret == pieces[2]);
  credentials::writeCredentials(*read);
  const credentials::CredentialSet stored = credentials::readCredentials();
  VEMO_FUZZ_CHECK(stored.appId == pieces[0] && stored.appKey == pieces[1] && stored.appSecret == pieces[2]);
  return 0;
}
