// The request signature: the host's MD5Util.stringMD5 over
// appId + appKey + timestamp + MD5Util.hexToString(appSecret).
//
// The join is made from the modified UTF-8 bytes of the four pieces. Concatenating
// modified UTF-8 texts gives the modified UTF-8 of the concatenated Java strings (a
// supplementary character is two separately encoded surrogates either way), so
// stringMD5 receives exactly the Java concatenation of the four strings.
//
// Every lookup and Java call is checked; on a failure the result is null and the Java
// exception (NoClassDefFoundError, NoSuchMethodError, whatever hexToString threw, an
// OutOfMemoryError) is left pending for the Java caller.
#include <exception>
#include <string>

#include "bridge/java_values.h"
#include "bridge/jni_scoped.h"
#include "bridge/native_utils.h"
#include "credentials/credential_store.h"

namespace {

using vemo::credentials::Slot;

constexpr char kMd5UtilClass[] = "com/qlmx/encryption/md5/MD5Util";
constexpr char kStringToString[] = "(Ljava/lang/String;)Ljava/lang/String;";

// Appends the string's modified UTF-8 bytes; false when the VM cannot provide them.
bool appendUtf(JNIEnv* env, jstring text, std::string& to) {
  vemo::ScopedUtfChars chars(env, text);
  if (chars.get() == nullptr) return false;
  to.append(chars.get(), chars.size());
  return true;
}

jstring sign(JNIEnv* env, jstring timestamp) {
  if (timestamp == nullptr) return nullptr;

  jclass md5Util = env->FindClass(kMd5UtilClass);
  if (md5Util == nullptr) return nullptr;
  // hexToString is looked up, and later called, before stringMD5.
  jmethodID hexToString = env->GetStaticMethodID(md5Util, "hexToString", kStringToString);
  if (hexToString == nullptr) return nullptr;
  jmethodID stringMD5 = env->GetStaticMethodID(md5Util, "stringMD5", kStringToString);
  if (stringMD5 == nullptr) return nullptr;

  // Each slot enters as the Java string that NewStringUTF makes of it: up to its first
  // NUL byte, with bytes that are not modified UTF-8 replaced by U+FFFD.
  std::string input = vemo::toModifiedUtf8(vemo::credentials::read(Slot::kAppId));
  input += vemo::toModifiedUtf8(vemo::credentials::read(Slot::kAppKey));
  jstring secret = vemo::newStringFromBytes(env, vemo::credentials::read(Slot::kAppSecret));
  if (secret == nullptr) return nullptr;

  auto secretPiece = static_cast<jstring>(env->CallStaticObjectMethod(md5Util, hexToString, secret));
  if (env->ExceptionCheck() || secretPiece == nullptr) return nullptr;

  if (!appendUtf(env, timestamp, input) || !appendUtf(env, secretPiece, input)) return nullptr;
  jstring joined = env->NewStringUTF(input.c_str());
  if (joined == nullptr) return nullptr;

  // Whatever stringMD5 returns is the signature; when it throws, the call yields null
  // and its exception stays pending.
  return static_cast<jstring>(env->CallStaticObjectMethod(md5Util, stringMD5, joined));
}

}  // namespace

jstring getSign(JNIEnv* env, jstring timestamp) {
  try {
    return sign(env, timestamp);
  } catch (const std::exception&) {
    // Out of memory while joining: no C++ exception may reach the VM.
    return nullptr;
  }
}

extern "C" VEMO_EXPORT jstring Java_com_qlmx_jni_NativeUtils_sign(JNIEnv* env, jclass, jobject /*ignored*/,
                                                                  jstring timestamp) {
  return getSign(env, timestamp);
}
