/* Allocation failure on demand, for tests of how the library meets an exhausted native
 * heap. Preloaded into a child JVM (LD_PRELOAD), it stands in front of the C library's
 * malloc, which the library's operator new calls too; the test then loads it with
 * System.load as the home of com.qlmx.test.AllocationFailure's natives.
 *
 * Failure is armed per thread, so only the test's own calls fail, never the JVM's other
 * threads: AllocationFailure.failFrom(n) makes every malloc of n bytes or more on the
 * calling thread return null (errno ENOMEM), until failFrom(0). */
#include <errno.h>
#include <jni.h>
#include <stddef.h>

/* glibc's own allocator, under its exported internal name: no dlsym(RTLD_NEXT) lookup,
 * which could itself allocate. */
extern void* __libc_malloc(size_t size);

/* Initial-exec TLS: read without calling into the dynamic loader, which may allocate. */
static __thread size_t failFrom __attribute__((tls_model("initial-exec")));

void* malloc(size_t size) {
  if (failFrom != 0 && size >= failFrom) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_malloc(size);
}

JNIEXPORT void JNICALL Java_com_qlmx_test_AllocationFailure_failFrom(JNIEnv* env, jclass type, jlong bytes) {
  (void)env;
  (void)type;
  failFrom = bytes > 0 ? (size_t)bytes : 0;
}
