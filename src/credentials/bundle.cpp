// buildEncodeKey: fills appId, appKey and appSecret from a credential bundle.
//
// A bundle is the compact hex text of a TEA codec ciphertext (built-in codec key) of
// appId "#" appKey "#" appSecret. Empty pieces are dropped, so a "#" at either end or a
// run of them separates nothing; pieces after the third are ignored; the pieces are
// stored byte for byte.
//
// A rejected bundle changes no slot: the three pieces are stored together, and only
// once all of them are in hand.
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "bridge/native_utils.h"
#include "credentials/credential_store.h"

namespace {

bool decodeBundle(JNIEnv* env, jstring bundle) {
  if (bundle == nullptr) return false;
  int length = 0;
  // Null for an odd number of digits or exhausted memory; a non-hex character reads as 0.
  unsigned char* bytes = hexStringToUnsignedChar(env, bundle, &length);
  if (bytes == nullptr) return false;
  jbyteArray ciphertext = hexStringToJByteArray2(env, bytes, length);  // frees `bytes`
  if (ciphertext == nullptr) return false;
  // Null for no whole blocks, a partial block, or a pad count that leaves no bytes.
  jbyteArray plaintext = VemoCard5FG86SC4(env, ciphertext);
  if (plaintext == nullptr) return false;

  std::vector<std::string> pieces = split(byteArrayToStdString(env, plaintext), "#", false);
  if (pieces.size() < 3) return false;
  vemo::credentials::writeCredentials(std::move(pieces[0]), std::move(pieces[1]), std::move(pieces[2]));
  return true;
}

}  // namespace

extern "C" VEMO_EXPORT jboolean Java_com_qlmx_jni_NativeUtils_buildEncodeKey(JNIEnv* env, jclass, jstring bundle) {
  try {
    return decodeBundle(env, bundle) ? JNI_TRUE : JNI_FALSE;
  } catch (const std::exception&) {
    // Out of memory while copying or splitting the plaintext; no slot was written yet.
    return JNI_FALSE;
  }
}
