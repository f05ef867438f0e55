// The credential bundle's path after the hex text: any plaintext is enciphered under the
// codec key, deciphered by the codec's buffer routine, split on "#" and, with three
// pieces or more, stored in the credential slots, as buildEncodeKey does. What is read
// back is what the plaintext held; with fewer pieces the slots stay as they were.
#include <cstring>
#include <vector>

#include "bridge/native_utils.h"
#include "credentials/credential_store.h"
#include "crypto/codec_key.h"
#include "crypto/tea.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string plaintext(reinterpret_cast<const char*>(data), size);
  const vemo::tea::CodecKey key;

  std::vector<unsigned char> cipher(size / 8 * 8 + 8);
  vemo::tea::encryptPadded(vemo::tea::loadKey(key.bytes()), data, size, cipher.data());
  std::vector<unsigned char> plain(cipher.size());
  const int length = VemoCardEF8H9UJD(cipher.data(), static_cast<int>(cipher.size()), key.bytes(), plain.data());
  VEMO_FUZZ_CHECK(length == static_cast<int>(size));
  VEMO_FUZZ_CHECK(size == 0 || std::memcmp(plain.data(), data, size) == 0);

  vemo::credentials::writeCredentials("id-before", "key-before", "secret-before");
  std::vector<std::string> pieces =
      split(std::string(reinterpret_cast<const char*>(plain.data()), static_cast<size_t>(length)), "#", false);
  if (pieces.size() < 3) {
    VEMO_FUZZ_CHECK(getAppId() == "id-before" && getAppKey() == "key-before" && getAppSecret() == "secret-before");
    return 0;
  }
  for (const std::string& piece : pieces) {
    VEMO_FUZZ_CHECK(!piece.empty() && piece.find('#') == std::string::npos);
  }
  vemo::credentials::writeCredentials(pieces[0], pieces[1], pieces[2]);
  VEMO_FUZZ_CHECK(getAppId() == pieces[0]);
  VEMO_FUZZ_CHECK(getAppKey() == pieces[1]);
  VEMO_FUZZ_CHECK(getAppSecret() == pieces[2]);
  // The pieces stand in the plaintext in order, separated by runs of "#".
  VEMO_FUZZ_CHECK(plaintext.find(pieces[0]) != std::string::npos);
  return 0;
}
