/* Allocation failure on demand, for tests of how the library meets an exhausted native
 * heap. Preloaded into a child JVM (LD_PRELOAD), it stands in front of the C library's
 * malloc, which the library's operator new calls too; the test then loads it with
 * System.load as the home of com.qlmx.test.AllocationFailure's natives.
 *
 * Failure is armed per thread, so only the test's own calls fail, never the JVM's other
 * threads: AllocationFailure.failFrom(n) makes every malloc of n bytes or more on the
 * calling thread return null (errno ENOMEM), until failFrom(0).
 *
 * AllocationFailure.failLibraryCall(k, andLater) counts instead the mallocs on the calling
 * thread that code of libvemoCpp.so makes (its operator new included, which is linked into
 * it), and fails the k-th of them, or the k-th and every later one, until
 * failLibraryCall(0, false); libraryCallsSeen() tells how many there were. The VM's own
 * allocations on the way (System.loadLibrary's) never fail. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <jni.h>
#include <stddef.h>
#include <string.h>

/* glibc's own allocator, under its exported internal name: no dlsym(RTLD_NEXT) lookup,
 * which could itself allocate. */
extern void* __libc_malloc(size_t size);

/* Initial-exec TLS: read without calling into the dynamic loader, which may allocate. */
static __thread size_t failFrom __attribute__((tls_model("initial-exec")));

static __thread long libraryCallToFail __attribute__((tls_model("initial-exec")));
static __thread int libraryCallsFailLater __attribute__((tls_model("initial-exec")));
static __thread long libraryCallsSeen __attribute__((tls_model("initial-exec")));

static int endsWith(const char* text, const char* end) {
  const size_t textLength = strlen(text), endLength = strlen(end);
  return textLength >= endLength && strcmp(text + textLength - endLength, end) == 0;
}

/* dladdr allocates nothing; it takes the loader's lock, which is recursive, so it also
 * answers while the library's static initialisers run inside dlopen. */
static int calledFromLibrary(const void* caller) {
  Dl_info info;
  return dladdr(caller, &info) != 0 && info.dli_fname != NULL && endsWith(info.dli_fname, "/libvemoCpp.so");
}

/* Whether this malloc, made from `caller`, is one the library's count makes fail. */
static int libraryCallFails(const void* caller) {
  if (libraryCallToFail == 0 || !calledFromLibrary(caller)) return 0;
  ++libraryCallsSeen;
  return libraryCallsSeen == libraryCallToFail || (libraryCallsFailLater && libraryCallsSeen > libraryCallToFail);
}

void* malloc(size_t size) {
  if ((failFrom != 0 && size >= failFrom) || libraryCallFails(__builtin_return_address(0))) {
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

JNIEXPORT void JNICALL Java_com_qlmx_test_AllocationFailure_failLibraryCall(JNIEnv* env, jclass type, jlong k,
                                                                            jboolean andLater) {
  (void)env;
  (void)type;
  libraryCallsSeen = 0;
  libraryCallsFailLater = andLater == JNI_TRUE;
  libraryCallToFail = k > 0 ? (long)k : 0;
}

JNIEXPORT jlong JNICALL Java_com_qlmx_test_AllocationFailure_libraryCallsSeen(JNIEnv* env, jclass type) {
  (void)env;
  (void)type;
  return libraryCallsSeen;
}
