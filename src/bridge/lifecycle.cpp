// Load and unload, and the two entries kept only for binary compatibility.
//
// The library defines no JNI_OnLoad: the VM binds every native by its exported
// Java_com_qlmx_jni_NativeUtils_* symbol. The only state built at load is the credential
// slots (credentials/credential_store.cpp).
#include "bridge/native_utils.h"
#include "credentials/credential_store.h"

extern "C" VEMO_EXPORT jint Java_com_qlmx_jni_NativeUtils_loadDexFile(JNIEnv*, jclass) { return 0; }

int checkFunction(JNINativeMethod*, const char*, const char*, void (**)(const unsigned int*, JValue*)) {
  return 0;
}

void JNI_OnUnload(JavaVM*, void*) { vemo::credentials::clearAll(); }
