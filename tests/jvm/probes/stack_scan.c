/* Copies of a secret left in the calling thread's stack below its stack pointer, where
 * the frames of a native that returned lay: the place a whole-memory scan cannot look,
 * since the scan's own calls overwrite that stretch before they read it. Loaded with
 * System.load as the home of com.qlmx.test.StackScan's natives.
 *
 * watch() takes the masked patterns (bytes XOR 0xA5, so that the patterns themselves never
 * match) and the calling thread's stack bounds, doing whatever work that takes (JNI calls,
 * pthread_getattr_np) before the code under test runs. copiesBelow() then makes no call
 * at all before it has read the stack below its own frame, so the stretch it reads is as
 * the code under test left it. */
#define _GNU_SOURCE
#include <jni.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

enum { kMask = 0xA5, kMinRun = 16, kMaxPatterns = 4, kMaxPatternSize = 512 };
/* How far below its own frame copiesBelow reads: far deeper than any call chain of the
 * library, and far from the thread's lowest pages, where the JVM keeps guard zones. */
enum { kScanDepth = 64 * 1024, kOwnFrame = 128, kGuardMargin = 256 * 1024 };

static unsigned char patterns[kMaxPatterns][kMaxPatternSize];
static size_t patternSizes[kMaxPatterns];
static uintptr_t stackLow;

/* The longest stretch of a pattern's bytes that stands at `at` (up to `end`). Inlined, so
 * that looking makes no call whose frame would overwrite what is looked at; it reads stack
 * memory that no frame owns any more, which AddressSanitizer would flag. */
__attribute__((always_inline, no_sanitize("address"))) static inline size_t longestRunAt(const unsigned char* at,
                                                                                         const unsigned char* end,
                                                                                         int slot) {
  size_t best = 0;
  for (size_t k = 0; k + kMinRun <= patternSizes[slot]; ++k) {
    size_t n = 0;
    while (k + n < patternSizes[slot] && at + n < end && (unsigned char)(at[n] ^ kMask) == patterns[slot][k + n]) ++n;
    if (n > best) best = n;
  }
  return best;
}

JNIEXPORT void JNICALL Java_com_qlmx_test_StackScan_watch(JNIEnv* env, jclass type, jint slot, jbyteArray masked) {
  (void)type;
  if (slot < 0 || slot >= kMaxPatterns) return;
  const jsize size = (*env)->GetArrayLength(env, masked);
  if (size > kMaxPatternSize) return;
  (*env)->GetByteArrayRegion(env, masked, 0, size, (jbyte*)patterns[slot]);
  patternSizes[slot] = (size_t)size;
  pthread_attr_t attributes;
  void* low = NULL;
  size_t size_ = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstack(&attributes, &low, &size_);
    pthread_attr_destroy(&attributes);
  }
  stackLow = (uintptr_t)low;
}

/* How many copies (runs of at least kMinRun bytes of the pattern in `slot`) the stack holds
 * below the caller; -1 when watch() did not learn the stack's bounds. */
__attribute__((no_sanitize("address"))) JNIEXPORT jint JNICALL Java_com_qlmx_test_StackScan_copiesBelow(JNIEnv* env, jclass type, jint slot) {
  (void)env;
  (void)type;
  if (slot < 0 || slot >= kMaxPatterns) return -1;
  const uintptr_t frame = (uintptr_t)__builtin_frame_address(0);
  if (stackLow == 0 || frame - stackLow < kScanDepth + kGuardMargin) return -1;
  const unsigned char* begin = (const unsigned char*)(frame - kScanDepth);
  const unsigned char* end = (const unsigned char*)(frame - kOwnFrame);
  jint copies = 0;
  for (const unsigned char* at = begin; at + kMinRun <= end; ++at) {
    const size_t run = longestRunAt(at, end, slot);
    if (run >= kMinRun) {
      ++copies;
      at += run - 1;
    }
  }
  return copies;
}
