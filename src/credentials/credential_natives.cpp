// The natives that set and read the credential slots, the exported getters, and the
// library's unload, which empties the slots.
//
// Blank text (null, empty, or ASCII white space only) has two meanings: setAppid and
// setAppKey ignore it, setKey empties appSecret with it. A replaced or emptied slot's old
// content is wiped (credential_store.h).
#include <optional>
#include <string>
#include <utility>

#include "base/secret_scope.h"
#include "bridge/boundary.h"
#include "bridge/host_classes.h"
#include "bridge/java_values.h"
#include "com_qlmx_jni_NativeUtils.h"
#include "credentials/credential_store.h"
#include "vemoCpp/vemoCpp.h"

namespace {

using vemo::SecretString;
using vemo::credentials::Slot;

// The text's bytes, or nothing for a blank text. The bytes are read once, into a string
// that is wiped when it goes, and the blank test is made on them.
std::optional<SecretString> unlessBlank(JNIEnv* env, jstring text) {
  std::optional<SecretString> bytes = vemo::utfBytes(env, text);
  if (!bytes || vemo::isBlankText(*bytes)) return std::nullopt;
  return bytes;
}

void setUnlessBlank(JNIEnv* env, jstring text, Slot slot) {
  std::optional<SecretString> bytes = unlessBlank(env, text);
  if (bytes) vemo::credentials::write(slot, std::move(*bytes));
}

void setOrClear(JNIEnv* env, jstring text, Slot slot) {
  vemo::credentials::write(slot, unlessBlank(env, text).value_or(SecretString()));
}

// The Java string ends at the slot's first NUL byte; bytes that are not modified UTF-8
// (only a credential bundle can store them) arrive as U+FFFD.
jstring slotAsJavaString(JNIEnv* env, Slot slot) {
  return vemo::newStringFromBytes(env, vemo::credentials::read(slot));
}

// The exported getters return a plain std::string, as their callers expect: that copy is
// the caller's to keep or wipe.
std::string slotAsStdString(Slot slot) { return std::string(vemo::credentials::read(slot).view()); }

}  // namespace

extern "C" {

VEMO_EXPORT void Java_com_qlmx_jni_NativeUtils_setAppid(JNIEnv* env, jclass, jstring text) {
  return vemo::nativeEntry(env, [&] { vemo::secretWork(setUnlessBlank, env, text, Slot::kAppId); });
}

VEMO_EXPORT void Java_com_qlmx_jni_NativeUtils_setAppKey(JNIEnv* env, jclass, jstring text) {
  return vemo::nativeEntry(env, [&] { vemo::secretWork(setUnlessBlank, env, text, Slot::kAppKey); });
}

VEMO_EXPORT jstring Java_com_qlmx_jni_NativeUtils_getAppid(JNIEnv* env, jclass) {
  return vemo::nativeEntry(env, nullptr, [&] { return vemo::secretWork(slotAsJavaString, env, Slot::kAppId); });
}

VEMO_EXPORT jstring Java_com_qlmx_jni_NativeUtils_getAppKey(JNIEnv* env, jclass) {
  return vemo::nativeEntry(env, nullptr, [&] { return vemo::secretWork(slotAsJavaString, env, Slot::kAppKey); });
}

// The second text is accepted for compatibility and not used.
VEMO_EXPORT void Java_com_qlmx_jni_NativeUtils_setKey(JNIEnv* env, jclass, jstring secret, jstring) {
  return vemo::nativeEntry(env, [&] { vemo::secretWork(setOrClear, env, secret, Slot::kAppSecret); });
}

VEMO_EXPORT jboolean Java_com_qlmx_jni_NativeUtils_isKey(JNIEnv* env, jclass) {
  return vemo::nativeEntry(env, jboolean{JNI_FALSE}, [] {
    return vemo::secretWork([] {
      return vemo::credentials::isEmpty(Slot::kAppSecret) ? jboolean{JNI_FALSE} : jboolean{JNI_TRUE};
    });
  });
}

std::string getAppId() { return vemo::secretWork(slotAsStdString, Slot::kAppId); }
std::string getAppKey() { return vemo::secretWork(slotAsStdString, Slot::kAppKey); }
std::string getAppSecret() { return vemo::secretWork(slotAsStdString, Slot::kAppSecret); }

// Runs on a thread of the VM with no Java caller; nothing of a failure can be reported.
void JNI_OnUnload(JavaVM* vm, void*) {
  return vemo::exportEntry([&] {
    vemo::secretWork(vemo::credentials::clearAll);
    vemo::host::forgetAppClassLoader(vm);
  });
}

}  // extern "C"
