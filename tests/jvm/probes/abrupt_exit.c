/* The natives of com.qlmx.test.AbruptExit: end the process as ART ends an app's, with the
 * C library's exit() at once, and hold that exit in its last exit handler. Plain C, so it
 * serves every CPU a test JVM runs on (JDK 17's foreign linker has no 32-bit ARM port). */
#include <errno.h>
#include <jni.h>
#include <stdlib.h>
#include <time.h>

static struct timespec holdFor;

static void hold(void) {
  struct timespec left = holdFor;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

JNIEXPORT jboolean JNICALL Java_com_qlmx_test_AbruptExit_registerHold(JNIEnv* env, jclass type, jlong millis) {
  (void)env;
  (void)type;
  holdFor.tv_sec = (time_t)(millis / 1000);
  holdFor.tv_nsec = (long)(millis % 1000) * 1000000L;
  return atexit(hold) == 0 ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_qlmx_test_AbruptExit_exit(JNIEnv* env, jclass type, jint status) {
  (void)env;
  (void)type;
  exit(status);
}
