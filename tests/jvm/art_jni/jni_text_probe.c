/*
 * Natives of com.qlmx.test.JniText: the VM's own text functions, seen from native code,
 * so that a test can tell which VM's JNI it runs on (HotSpot's, or ART's as the agent
 * art_jni_agent.c gives it).
 */
#include <jni.h>

#include <stdlib.h>
#include <string.h>

static jbyteArray bytesOf(JNIEnv* env, const char* text, size_t length) {
  jbyteArray array = (*env)->NewByteArray(env, (jsize)length);
  if (array != NULL) (*env)->SetByteArrayRegion(env, array, 0, (jsize)length, (const jbyte*)text);
  return array;
}

JNIEXPORT jbyteArray JNICALL Java_com_qlmx_test_JniText_utfChars(JNIEnv* env, jclass unused, jstring text) {
  (void)unused;
  const char* chars = (*env)->GetStringUTFChars(env, text, NULL);
  if (chars == NULL) return NULL;
  jbyteArray result = bytesOf(env, chars, strlen(chars));
  (*env)->ReleaseStringUTFChars(env, text, chars);
  return result;
}

JNIEXPORT jint JNICALL Java_com_qlmx_test_JniText_utfLength(JNIEnv* env, jclass unused, jstring text) {
  (void)unused;
  return (*env)->GetStringUTFLength(env, text);
}

/* The region's bytes up to the NUL that the VM writes after them. */
JNIEXPORT jbyteArray JNICALL Java_com_qlmx_test_JniText_utfRegion(JNIEnv* env, jclass unused, jstring text,
                                                                   jint start, jint length) {
  (void)unused;
  char* buffer = calloc(3 * (size_t)length + 1, 1);
  if (buffer == NULL) return NULL;
  (*env)->GetStringUTFRegion(env, text, start, length, buffer);
  jbyteArray result = (*env)->ExceptionCheck(env) ? NULL : bytesOf(env, buffer, strlen(buffer));
  free(buffer);
  return result;
}

/* NewStringUTF of the array's bytes, followed by a terminating NUL. */
JNIEXPORT jstring JNICALL Java_com_qlmx_test_JniText_newStringUtf(JNIEnv* env, jclass unused, jbyteArray bytes) {
  (void)unused;
  const jsize length = (*env)->GetArrayLength(env, bytes);
  char* text = calloc((size_t)length + 1, 1);
  if (text == NULL) return NULL;
  (*env)->GetByteArrayRegion(env, bytes, 0, length, (jbyte*)text);
  jstring result = (*env)->NewStringUTF(env, text);
  free(text);
  return result;
}
