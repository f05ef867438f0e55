// Two entries kept only for binary compatibility with older hosts and callers.
#include "bridge/boundary.h"
#include "com_qlmx_jni_NativeUtils.h"
#include "vemoCpp/vemoCpp.h"

extern "C" VEMO_EXPORT jint Java_com_qlmx_jni_NativeUtils_loadDexFile(JNIEnv* env, jclass) {
  return vemo::nativeEntry(env, jint{0}, [] { return jint{0}; });
}

int checkFunction(JNINativeMethod*, const char*, const char*, void (**)(const unsigned int*, JValue*)) {
  return 0;
}
