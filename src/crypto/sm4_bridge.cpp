// SM4 through the host's own class com.qlmx.encryption.sm4.SM4Util: the library does no
// cryptography here, it picks the method and the key and returns the method's result
// (the very array reference it returned, never a copy).
//
// The class and method are looked up on every call, through the caller's class loader.
// Every lookup and Java call is checked: on a failure the entry returns null and leaves
// the Java exception (NoClassDefFoundError, NoSuchMethodError, whatever SM4Util threw,
// an OutOfMemoryError) pending for the Java caller.
#include <exception>
#include <string>
#include <vector>

#include "bridge/java_values.h"
#include "bridge/native_utils.h"
#include "credentials/credential_store.h"

namespace {

using vemo::credentials::Slot;

constexpr char kSm4UtilClass[] = "com/qlmx/encryption/sm4/SM4Util";
constexpr char kThreeArrays[] = "([B[B[B)[B";
constexpr char kTwoArrays[] = "([B[B)[B";

// Calls the static SM4Util method `name` with `arguments`, passed on unchanged and in order.
template <typename... Arrays>
jbyteArray callSm4Util(JNIEnv* env, const char* name, const char* signature, Arrays... arguments) {
  jclass sm4Util = env->FindClass(kSm4UtilClass);
  if (sm4Util == nullptr) return nullptr;
  jmethodID method = env->GetStaticMethodID(sm4Util, name, signature);
  if (method == nullptr) return nullptr;
  return static_cast<jbyteArray>(env->CallStaticObjectMethod(sm4Util, method, arguments...));
}

// The two-array method of the flag's direction with `data` and the key that the slot's
// spaced hex text encodes (an empty text gives an empty key). Null, without calling
// SM4Util, when the text is not spaced hex or the key array cannot be made.
jbyteArray ecbWithSlotKey(JNIEnv* env, jboolean encrypt, jbyteArray data, Slot keySlot) {
  std::vector<unsigned char> key;
  try {
    key = hexStringToBytes(vemo::credentials::read(keySlot));
  } catch (const std::exception&) {
    return nullptr;  // not spaced hex (or out of memory): nothing to hand on
  }
  jbyteArray keyArray = vemo::newByteArray(env, key.data(), static_cast<jsize>(key.size()));
  if (keyArray == nullptr) return nullptr;
  return callSm4Util(env, encrypt ? "encryptECB" : "decryptECB", kTwoArrays, data, keyArray);
}

}  // namespace

jbyteArray doencrypt(JNIEnv* env, jboolean encrypt, jbyteArray data, jbyteArray key, jbyteArray iv) {
  return callSm4Util(env, encrypt ? "encrypt" : "decrypt", kThreeArrays, data, key, iv);
}

jbyteArray doencryptECB(JNIEnv* env, jboolean encrypt, jbyteArray data, jbyteArray key) {
  return callSm4Util(env, encrypt ? "encryptECB" : "decryptECB", kTwoArrays, data, key);
}

extern "C" {

VEMO_EXPORT jbyteArray Java_com_qlmx_jni_NativeUtils_doencrypt(JNIEnv* env, jclass, jboolean encrypt,
                                                               jbyteArray data, jbyteArray key, jbyteArray iv) {
  return doencrypt(env, encrypt, data, key, iv);
}

// Under the built-in SM4 key, a build setting held as spaced hex text.
VEMO_EXPORT jbyteArray Java_com_qlmx_jni_NativeUtils_doencryptSelf(JNIEnv* env, jclass, jboolean encrypt,
                                                                   jbyteArray data) {
  return ecbWithSlotKey(env, encrypt, data, Slot::kBuiltInSm4Key);
}

// Under the stored appSecret read as spaced hex.
VEMO_EXPORT jbyteArray Java_com_qlmx_jni_NativeUtils_doencryptLocal(JNIEnv* env, jclass, jboolean encrypt,
                                                                    jbyteArray data) {
  return ecbWithSlotKey(env, encrypt, data, Slot::kAppSecret);
}

}  // extern "C"
