// The request signature: the host's MD5Util.stringMD5 over
// appId + appKey + timestamp + MD5Util.hexToString(appSecret), the three credentials
// taken together as one set.
//
// The join is made from the modified UTF-8 bytes of the four pieces, each in the inner
// form of base/utf8.h whichever VM wrote it. Concatenating texts of that form gives the
// same form of the concatenated Java strings (a supplementary character is two
// separately encoded surrogates either way), so stringMD5 receives exactly the Java
// concatenation of the four strings, and NewStringUTF is never handed a four-byte
// sequence, which ART's CheckJNI refuses on older Android versions.
//
// Every lookup and Java call is checked; on a failure the result is null and the Java
// exception (NoClassDefFoundError, NoSuchMethodError, whatever hexToString threw, an
// OutOfMemoryError) is left pending for the Java caller.
#include <optional>

#include "base/secret.h"
#include "base/secret_scope.h"
#include "base/utf8.h"
#include "base/scoped_jni.h"
#include "bridge/boundary.h"
#include "bridge/host_classes.h"
#include "bridge/java_values.h"
#include "com_qlmx_jni_NativeUtils.h"
#include "credentials/credential_store.h"
#include "vemoCpp/vemoCpp.h"

namespace {

// Room for every local reference one signature makes, the host-class lookup's included.
constexpr jint kExportFrame = 32;

jstring sign(JNIEnv* env, jstring timestamp) {
  if (timestamp == nullptr) return nullptr;
  const std::optional<vemo::host::Md5Util> md5Util = vemo::host::Md5Util::find(env);
  if (!md5Util) return nullptr;

  // Each slot enters as the Java string that NewStringUTF makes of it: up to its first
  // NUL byte, in the inner form of base/utf8.h (a four-byte sequence as its surrogate
  // pair, a byte malformed in every form as U+FFFD), so ART and HotSpot sign the same text. The copies of
  // the slots and the joined text are wiped when they go; the Java strings made of them
  // are the VM's.
  const vemo::credentials::CredentialSet credentials = vemo::credentials::readCredentials();
  vemo::SecretString input = vemo::utf8::toJniForm(credentials.appId);
  input.append(vemo::utf8::toJniForm(credentials.appKey));
  jstring secret = vemo::newStringFromBytes(env, credentials.appSecret);
  if (secret == nullptr) return nullptr;

  jstring secretPiece = md5Util->hexToString(env, secret);
  if (env->ExceptionCheck() || secretPiece == nullptr) return nullptr;

  if (!vemo::appendUtfBytes(env, timestamp, input) || !vemo::appendUtfBytes(env, secretPiece, input)) return nullptr;
  // The join's last copies went through the vector registers, and the VM's NewStringUTF
  // may store them below the stack pointer (HotSpot does on AArch64 under -Xcheck:jni).
  vemo::wipeVectorRegisters();
  jstring joined = env->NewStringUTF(input.c_str());
  if (joined == nullptr) return nullptr;

  // Whatever stringMD5 returns is the signature; when it throws, the call yields null
  // and its exception stays pending.
  return md5Util->stringMD5(env, joined);
}

}  // namespace

// In a local frame of its own: a native caller's thread may be one it attached itself,
// whose local references would otherwise last until it detaches.
jstring getSign(JNIEnv* env, jstring timestamp) {
  return vemo::exportEntry(nullptr, [&] {
    return vemo::inLocalFrame(env, kExportFrame, [&] { return vemo::secretWork(sign, env, timestamp); });
  });
}

extern "C" VEMO_EXPORT jstring Java_com_qlmx_jni_NativeUtils_sign(JNIEnv* env, jclass, jobject /*ignored*/,
                                                                  jstring timestamp) {
  return vemo::nativeEntry(env, nullptr, [&] { return vemo::secretWork(sign, env, timestamp); });
}
