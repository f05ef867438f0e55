// The natives that set and read the credential slots, and the exported getters.
//
// Blank text (null, empty, or ASCII white space only) has two meanings: setAppid and
// setAppKey ignore it, setKey empties appSecret with it.
#include <exception>

#include "bridge/java_values.h"
#include "bridge/native_utils.h"
#include "credentials/credential_store.h"

namespace {

using vemo::credentials::Slot;

void setUnlessBlank(JNIEnv* env, jstring text, Slot slot) {
  if (isJStringBlank(env, text)) return;
  vemo::credentials::write(slot, jstring2StdStringOldWay(env, text));
}

// The Java string ends at the slot's first NUL byte; bytes that are not modified UTF-8
// (only a credential bundle can store them) arrive as U+FFFD.
jstring slotAsJavaString(JNIEnv* env, Slot slot) {
  return vemo::newStringFromBytes(env, vemo::credentials::read(slot));
}

}  // namespace

extern "C" {

VEMO_EXPORT void Java_com_qlmx_jni_NativeUtils_setAppid(JNIEnv* env, jclass, jstring text) {
  setUnlessBlank(env, text, Slot::kAppId);
}

VEMO_EXPORT void Java_com_qlmx_jni_NativeUtils_setAppKey(JNIEnv* env, jclass, jstring text) {
  setUnlessBlank(env, text, Slot::kAppKey);
}

VEMO_EXPORT jstring Java_com_qlmx_jni_NativeUtils_getAppid(JNIEnv* env, jclass) {
  return slotAsJavaString(env, Slot::kAppId);
}

VEMO_EXPORT jstring Java_com_qlmx_jni_NativeUtils_getAppKey(JNIEnv* env, jclass) {
  return slotAsJavaString(env, Slot::kAppKey);
}

// The second text is accepted for compatibility and not used.
VEMO_EXPORT void Java_com_qlmx_jni_NativeUtils_setKey(JNIEnv* env, jclass, jstring secret, jstring) {
  try {
    vemo::credentials::write(Slot::kAppSecret,
                             isJStringBlank(env, secret) ? std::string() : jstring2StdStringOldWay(env, secret));
  } catch (const std::exception&) {
    // Out of memory: the slot keeps what it had, and Java gets no exception of ours.
  }
}

VEMO_EXPORT jboolean Java_com_qlmx_jni_NativeUtils_isKey(JNIEnv*, jclass) {
  return vemo::credentials::isEmpty(Slot::kAppSecret) ? JNI_FALSE : JNI_TRUE;
}

std::string getAppId() { return vemo::credentials::read(Slot::kAppId); }
std::string getAppKey() { return vemo::credentials::read(Slot::kAppKey); }
std::string getAppSecret() { return vemo::credentials::read(Slot::kAppSecret); }

}  // extern "C"
