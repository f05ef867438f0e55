/* Two natives, as javac -h declares them, for the misshapen entries beside this file. */
JNIEXPORT jstring JNICALL Java_com_qlmx_jni_NativeUtils_getAppid
  (JNIEnv *, jclass);
JNIEXPORT jint JNICALL Java_com_qlmx_jni_NativeUtils_loadDexFile
  (JNIEnv *, jclass);
