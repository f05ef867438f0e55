// Two entries kept only for binary compatibility with older hosts and callers.
#include "vemoCpp/vemoCpp.h"

extern "C" VEMO_EXPORT jint Java_com_qlmx_jni_NativeUtils_loadDexFile(JNIEnv*, jclass) { return 0; }

int checkFunction(JNINativeMethod*, const char*, const char*, void (**)(const unsigned int*, JValue*)) {
  return 0;
}
