// SM4 through the host's own class SM4Util (bridge/host_classes.h): the library does no
// cryptography here, it picks the method and the key and returns the method's result (the
// very array reference it returned, never a copy). The key is the caller's, or the one
// that a slot's spaced hex text encodes: the built-in SM4 key or the stored appSecret.
//
// On a failure the entry returns null, with the Java exception of the failed lookup or
// call pending for the Java caller.
#include <stdexcept>

#include "base/hex.h"
#include "base/secret.h"
#include "base/secret_scope.h"
#include "base/scoped_jni.h"
#include "bridge/boundary.h"
#include "bridge/host_classes.h"
#include "bridge/java_values.h"
#include "com_qlmx_jni_NativeUtils.h"
#include "credentials/credential_store.h"
#include "vemoCpp/vemoCpp.h"

namespace {

using vemo::credentials::Slot;

// Room for every local reference one call of SM4Util makes, the host-class lookup's included.
constexpr jint kExportFrame = 16;

// The ECB method of the flag's direction with `data` and the key that the slot's spaced
// hex text encodes (an empty text gives an empty key). Null, without calling SM4Util,
// when the text is not spaced hex or the key array cannot be made. The copy of the key
// text and the key bytes are wiped when they go; the Java array of the key is the VM's.
jbyteArray ecbWithSlotKey(JNIEnv* env, jboolean encrypt, jbyteArray data, Slot keySlot) {
  vemo::SecretBytes key;
  try {
    key = vemo::hex::parseSpaced(vemo::credentials::read(keySlot));
  } catch (const std::logic_error&) {
    return nullptr;  // not spaced hex: nothing to hand on
  }
  jbyteArray keyArray = vemo::newByteArray(env, key.data(), static_cast<jsize>(key.size()));
  if (keyArray == nullptr) return nullptr;
  return vemo::host::sm4UtilEcb(env, encrypt, data, keyArray);
}

}  // namespace

// Each in a local frame of its own: a native caller's thread may be one it attached
// itself, whose local references would otherwise last until it detaches.
jbyteArray doencrypt(JNIEnv* env, jboolean encrypt, jbyteArray data, jbyteArray key, jbyteArray iv) {
  return vemo::exportEntry(nullptr, [&] {
    return vemo::inLocalFrame(env, kExportFrame,
                              [&] { return vemo::secretWork(vemo::host::sm4UtilCbc, env, encrypt, data, key, iv); });
  });
}

jbyteArray doencryptECB(JNIEnv* env, jboolean encrypt, jbyteArray data, jbyteArray key) {
  return vemo::exportEntry(nullptr, [&] {
    return vemo::inLocalFrame(env, kExportFrame,
                              [&] { return vemo::secretWork(vemo::host::sm4UtilEcb, env, encrypt, data, key); });
  });
}

extern "C" {

VEMO_EXPORT jbyteArray Java_com_qlmx_jni_NativeUtils_doencrypt(JNIEnv* env, jclass, jboolean encrypt,
                                                               jbyteArray data, jbyteArray key, jbyteArray iv) {
  return vemo::nativeEntry(env, nullptr,
                     [&] { return vemo::secretWork(vemo::host::sm4UtilCbc, env, encrypt, data, key, iv); });
}

// Under the built-in SM4 key, a build setting held as spaced hex text.
VEMO_EXPORT jbyteArray Java_com_qlmx_jni_NativeUtils_doencryptSelf(JNIEnv* env, jclass, jboolean encrypt,
                                                                   jbyteArray data) {
  return vemo::nativeEntry(env, nullptr,
                     [&] { return vemo::secretWork(ecbWithSlotKey, env, encrypt, data, Slot::kBuiltInSm4Key); });
}

// Under the stored appSecret read as spaced hex.
VEMO_EXPORT jbyteArray Java_com_qlmx_jni_NativeUtils_doencryptLocal(JNIEnv* env, jclass, jboolean encrypt,
                                                                    jbyteArray data) {
  return vemo::nativeEntry(env, nullptr,
                     [&] { return vemo::secretWork(ecbWithSlotKey, env, encrypt, data, Slot::kAppSecret); });
}

}  // extern "C"
