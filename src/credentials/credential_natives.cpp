// The natives that set and read the credential slots, the exported getters, and the
// library's unload, which empties the slots.
//
// Blank text (null, empty, or ASCII white space only) has two meanings: setAppid and
// setAppKey ignore it, setKey empties appSecret with it.
#include <optional>
#include <string>
#include <utility>

#include "bridge/boundary.h"
#include "bridge/java_values.h"
#include "credentials/credential_store.h"
#include "vemoCpp/vemoCpp.h"

namespace {

using vemo::credentials::Slot;

// A text whose characters cannot be had (out of memory) changes nothing.
void setUnlessBlank(JNIEnv* env, jstring text, Slot slot) {
  if (vemo::isBlank(env, text)) return;
  std::optional<std::string> bytes = vemo::utfBytes(env, text);
  if (bytes) vemo::credentials::write(slot, std::move(*bytes));
}

void setOrClear(JNIEnv* env, jstring text, Slot slot) {
  if (vemo::isBlank(env, text)) {
    vemo::credentials::write(slot, std::string());
    return;
  }
  setUnlessBlank(env, text, slot);
}

// The Java string ends at the slot's first NUL byte; bytes that are not modified UTF-8
// (only a credential bundle can store them) arrive as U+FFFD.
jstring slotAsJavaString(JNIEnv* env, Slot slot) {
  return vemo::newStringFromBytes(env, vemo::credentials::read(slot));
}

}  // namespace

extern "C" {

VEMO_EXPORT void Java_com_qlmx_jni_NativeUtils_setAppid(JNIEnv* env, jclass, jstring text) {
  vemo::guardedCall(env, [&] { setUnlessBlank(env, text, Slot::kAppId); });
}

VEMO_EXPORT void Java_com_qlmx_jni_NativeUtils_setAppKey(JNIEnv* env, jclass, jstring text) {
  vemo::guardedCall(env, [&] { setUnlessBlank(env, text, Slot::kAppKey); });
}

VEMO_EXPORT jstring Java_com_qlmx_jni_NativeUtils_getAppid(JNIEnv* env, jclass) {
  return vemo::guardedCall(env, nullptr, [&] { return slotAsJavaString(env, Slot::kAppId); });
}

VEMO_EXPORT jstring Java_com_qlmx_jni_NativeUtils_getAppKey(JNIEnv* env, jclass) {
  return vemo::guardedCall(env, nullptr, [&] { return slotAsJavaString(env, Slot::kAppKey); });
}

// The second text is accepted for compatibility and not used.
VEMO_EXPORT void Java_com_qlmx_jni_NativeUtils_setKey(JNIEnv* env, jclass, jstring secret, jstring) {
  vemo::guardedCall(env, [&] { setOrClear(env, secret, Slot::kAppSecret); });
}

VEMO_EXPORT jboolean Java_com_qlmx_jni_NativeUtils_isKey(JNIEnv* env, jclass) {
  return vemo::guardedCall(env, jboolean{JNI_FALSE}, [] {
    return vemo::credentials::isEmpty(Slot::kAppSecret) ? jboolean{JNI_FALSE} : jboolean{JNI_TRUE};
  });
}

std::string getAppId() { return vemo::credentials::read(Slot::kAppId); }
std::string getAppKey() { return vemo::credentials::read(Slot::kAppKey); }
std::string getAppSecret() { return vemo::credentials::read(Slot::kAppSecret); }

// Runs on a thread of the VM with no Java caller; nothing of a failure can be reported.
void JNI_OnUnload(JavaVM*, void*) {
  vemo::guardedCall(nullptr, [] { vemo::credentials::clearAll(); });
}

}  // extern "C"
