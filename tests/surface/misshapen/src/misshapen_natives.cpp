// Entries of the wrong shape, each one fault that check_entry_shape.cmake must name.

// Work before the guard.
extern "C" JNIEXPORT jstring JNICALL Java_com_qlmx_jni_NativeUtils_getAppid(JNIEnv* env, jclass) {
  vemo::credentials::read(Slot::kAppId);
  return vemo::nativeEntry(env, nullptr, [&] { return slotAsJavaString(env, Slot::kAppId); });
}

// A native under the export's guard, which would drop its OutOfMemoryError.
extern "C" JNIEXPORT jint JNICALL Java_com_qlmx_jni_NativeUtils_loadDexFile(JNIEnv* env, jclass) {
  return vemo::exportEntry(jint{0}, [] { return jint{0}; });
}

// An export under the native's guard, which would raise into native code.
bool isJStringEmpty(JNIEnv* env, jstring text) {
  return vemo::nativeEntry(env, true, [&] { return text == nullptr; });
}

// JNI_OnUnload is missing.
