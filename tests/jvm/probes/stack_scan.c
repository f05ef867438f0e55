/* Copies of secrets that a native left behind, for com.qlmx.test.StackScan and
 * com.qlmx.test.MemoryScan; loaded with System.load as the home of their natives.
 *
 * The stack: call() runs one of libvemoCpp.so's natives from a native frame of its own, as
 * the VM would, and then, before it calls anything else, reads the stack below its own
 * frame, where the frames of the native and of everything that native called lay. That is
 * the place a whole-memory scan cannot look (its own calls overwrite it first). What it
 * looks for was set before with watch() and watchWords() (JNI calls and the work of
 * learning the thread's stack bounds are done there, before the code under test runs).
 *
 * The rest of memory: read() copies any of this process's memory into a direct buffer
 * without faulting on a page that is gone, by writing it to a pipe (the kernel, or qemu-user
 * for an emulated program, refuses an address that is not mapped with EFAULT) and reading
 * it back. /proc/self/mem would be simpler but is wrong under qemu-user for a 32-bit
 * program: qemu does not emulate that file, so it reads the emulator's memory at the
 * guest's addresses, which for a 32-bit guest lie at an offset (qemu's guest base) from
 * where the guest's memory really is.
 *
 * Every pattern is handed over masked (each byte XOR 0xA5), so that the patterns
 * themselves never match. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <jni.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { kMask = 0xA5, kMaxPatterns = 8, kMaxPatternSize = 512 };
/* How far below its own frame call() reads: far deeper than any call chain of the library,
 * and far from the thread's lowest pages, where the JVM keeps guard zones. */
enum { kScanDepth = 64 * 1024, kOwnFrame = 256, kGuardMargin = 256 * 1024 };

/* A pattern: a copy is a run of at least `minRun` of its bytes, at any address; or, for a
 * pattern of words, any one of its 4-byte words alone at an address that is a multiple of
 * 4 (where the processor keeps a 32-bit word, in memory or spilled from a register). */
struct Pattern {
  unsigned char bytes[kMaxPatternSize];
  size_t size;
  size_t minRun;
  int words;
};

static struct Pattern patterns[kMaxPatterns];
static int patternCount;
static uintptr_t stackLow;
static jint copiesAfterCall[kMaxPatterns];

/* The longest stretch of the pattern's bytes that stands at `at` (up to `end`). Inlined, so
 * that looking makes no call whose frame would overwrite what is looked at; it reads stack
 * memory that no frame owns any more, which AddressSanitizer would flag. */
__attribute__((always_inline, no_sanitize("address"))) static inline size_t longestRunAt(const unsigned char* at,
                                                                                         const unsigned char* end,
                                                                                         const struct Pattern* p) {
  size_t best = 0;
  for (size_t k = 0; k + p->minRun <= p->size; ++k) {
    size_t n = 0;
    while (k + n < p->size && at + n < end && (unsigned char)(at[n] ^ kMask) == p->bytes[k + n]) ++n;
    if (n > best) best = n;
  }
  return best;
}

__attribute__((always_inline, no_sanitize("address"))) static inline int isWordAt(const unsigned char* at,
                                                                                  const struct Pattern* p) {
  for (size_t k = 0; k + 4 <= p->size; k += 4) {
    if ((unsigned char)(at[0] ^ kMask) == p->bytes[k] && (unsigned char)(at[1] ^ kMask) == p->bytes[k + 1] &&
        (unsigned char)(at[2] ^ kMask) == p->bytes[k + 2] && (unsigned char)(at[3] ^ kMask) == p->bytes[k + 3]) {
      return 1;
    }
  }
  return 0;
}

/* How many copies of the pattern stand in [begin, end). */
__attribute__((always_inline, no_sanitize("address"))) static inline jint copiesIn(const unsigned char* begin,
                                                                                   const unsigned char* end,
                                                                                   const struct Pattern* p) {
  jint copies = 0;
  if (p->words) {
    for (const unsigned char* at = begin; at + 4 <= end; at += 4) copies += isWordAt(at, p);
    return copies;
  }
  for (const unsigned char* at = begin; at + p->minRun <= end; ++at) {
    const size_t run = longestRunAt(at, end, p);
    if (run >= p->minRun) {
      ++copies;
      at += run - 1;
    }
  }
  return copies;
}

static void learnStackBounds(void) {
  pthread_attr_t attributes;
  void* low = NULL;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
  }
  stackLow = (uintptr_t)low;
}

static void setPattern(JNIEnv* env, jint slot, jbyteArray masked, size_t minRun, int words) {
  if (slot < 0 || slot >= kMaxPatterns) return;
  const jsize size = (*env)->GetArrayLength(env, masked);
  if (size > kMaxPatternSize) return;
  struct Pattern* p = &patterns[slot];
  (*env)->GetByteArrayRegion(env, masked, 0, size, (jbyte*)p->bytes);
  p->size = (size_t)size;
  p->minRun = minRun;
  p->words = words;
  if (slot >= patternCount) patternCount = slot + 1;
  learnStackBounds();
}

JNIEXPORT void JNICALL Java_com_qlmx_test_StackScan_watch(JNIEnv* env, jclass type, jint slot, jbyteArray masked,
                                                          jint minRun) {
  (void)type;
  setPattern(env, slot, masked, minRun < 1 ? 1 : (size_t)minRun, 0);
}

JNIEXPORT void JNICALL Java_com_qlmx_test_StackScan_watchWords(JNIEnv* env, jclass type, jint slot,
                                                               jbyteArray masked) {
  (void)type;
  setPattern(env, slot, masked, 4, 1);
}

/* The shapes of native this probe calls: up to four arguments, each a reference or a
 * jboolean, returning a reference or something the caller does not need; and of the plain
 * exports that take a JNIEnv* (no class), some of which return a malloc'd buffer. */
typedef jobject (*Object0)(JNIEnv*, jclass);
typedef jobject (*Object1)(JNIEnv*, jclass, jobject);
typedef jobject (*Object2)(JNIEnv*, jclass, jobject, jobject);
typedef jobject (*ObjectZ1)(JNIEnv*, jclass, jboolean, jobject);
typedef jobject (*ObjectZ3)(JNIEnv*, jclass, jboolean, jobject, jobject, jobject);
typedef void (*Other0)(JNIEnv*, jclass);
typedef void (*Other1)(JNIEnv*, jclass, jobject);
typedef void (*Other2)(JNIEnv*, jclass, jobject, jobject);
typedef jobject (*ExportObject1)(JNIEnv*, jobject);
typedef jobject (*ExportObjectZ2)(JNIEnv*, jboolean, jobject, jobject);
typedef jobject (*ExportObjectZ3)(JNIEnv*, jboolean, jobject, jobject, jobject);
typedef _Bool (*ExportBool1)(JNIEnv*, jobject);
typedef char* (*ExportText1)(JNIEnv*, jobject);
typedef unsigned char* (*ExportBytes1)(JNIEnv*, jobject, int*);

/* The function `name` of the library at `path`, which the VM has loaded already; the
 * reference that dlopen takes is given back at once, so that the VM can still unload it. */
static void* nativeNamed(JNIEnv* env, jstring path, jstring name) {
  const char* file = (*env)->GetStringUTFChars(env, path, NULL);
  const char* symbol = (*env)->GetStringUTFChars(env, name, NULL);
  void* function = NULL;
  if (file != NULL && symbol != NULL) {
    void* library = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (library != NULL) {
      function = dlsym(library, symbol);
      dlclose(library);
    }
  }
  if (symbol != NULL) (*env)->ReleaseStringUTFChars(env, name, symbol);
  if (file != NULL) (*env)->ReleaseStringUTFChars(env, path, file);
  return function;
}

/* The malloc'd result of an export, given back as its caller does, wiped first. */
static void wipeAndFree(void* buffer, size_t size) {
  if (buffer == NULL) return;
  volatile unsigned char* bytes = buffer;
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
  free(buffer);
}

/* Calls the function `name` of the library at `path` with the arguments in `args`, shaped
 * as `shape` says: a native (with `owner` as its class), or with a leading E a plain export
 * that takes a JNIEnv*; then a letter per argument, Z for a jboolean (args holds a
 * java.lang.Boolean), L for a reference; then, after a colon, L when it returns a reference,
 * T for a malloc'd text, B for malloc'd bytes whose count it writes (the export's last
 * argument), V otherwise. Counts the copies of every watched pattern below its own frame
 * before it calls anything else; copiesAfterCall() tells them. Returns the reference
 * result, or null. */
JNIEXPORT jobject JNICALL Java_com_qlmx_test_StackScan_call(JNIEnv* env, jclass type, jstring path, jclass owner,
                                                            jstring name, jstring shapeText, jobjectArray args) {
  (void)type;
  char shape[8] = {0};
  const jsize shapeLength = (*env)->GetStringUTFLength(env, shapeText);
  if (shapeLength <= 0 || shapeLength >= (jsize)sizeof shape) return NULL;
  (*env)->GetStringUTFRegion(env, shapeText, 0, (*env)->GetStringLength(env, shapeText), shape);
  void* function = nativeNamed(env, path, name);
  if (function == NULL) return NULL;
  jobject a[4] = {NULL, NULL, NULL, NULL};
  jboolean flag = JNI_FALSE;
  const jsize count = args == NULL ? 0 : (*env)->GetArrayLength(env, args);
  for (jsize i = 0; i < count && i < 4; ++i) a[i] = (*env)->GetObjectArrayElement(env, args, i);
  const char* parameters = shape[0] == 'E' ? shape + 1 : shape;
  if (parameters[0] == 'Z') {
    jclass booleanClass = (*env)->FindClass(env, "java/lang/Boolean");
    jmethodID value = (*env)->GetMethodID(env, booleanClass, "booleanValue", "()Z");
    flag = (*env)->CallBooleanMethod(env, a[0], value);
  }
  if ((*env)->ExceptionCheck(env)) return NULL;

  jobject result = NULL;
  char* text = NULL;
  unsigned char* bytes = NULL;
  int byteCount = 0;
  if (strcmp(shape, "EL:L") == 0) result = ((ExportObject1)function)(env, a[0]);
  else if (strcmp(shape, "EZLL:L") == 0) result = ((ExportObjectZ2)function)(env, flag, a[1], a[2]);
  else if (strcmp(shape, "EZLLL:L") == 0) result = ((ExportObjectZ3)function)(env, flag, a[1], a[2], a[3]);
  else if (strcmp(shape, "EL:V") == 0) ((ExportBool1)function)(env, a[0]);
  else if (strcmp(shape, "EL:T") == 0) text = ((ExportText1)function)(env, a[0]);
  else if (strcmp(shape, "EL:B") == 0) bytes = ((ExportBytes1)function)(env, a[0], &byteCount);
  else if (strcmp(shape, ":L") == 0) result = ((Object0)function)(env, owner);
  else if (strcmp(shape, "L:L") == 0) result = ((Object1)function)(env, owner, a[0]);
  else if (strcmp(shape, "LL:L") == 0) result = ((Object2)function)(env, owner, a[0], a[1]);
  else if (strcmp(shape, "ZL:L") == 0) result = ((ObjectZ1)function)(env, owner, flag, a[1]);
  else if (strcmp(shape, "ZLLL:L") == 0) result = ((ObjectZ3)function)(env, owner, flag, a[1], a[2], a[3]);
  else if (strcmp(shape, ":V") == 0) ((Other0)function)(env, owner);
  else if (strcmp(shape, "L:V") == 0) ((Other1)function)(env, owner, a[0]);
  else if (strcmp(shape, "LL:V") == 0) ((Other2)function)(env, owner, a[0], a[1]);
  else return NULL;

  /* No call from here until the stack is read. */
  const uintptr_t frame = (uintptr_t)__builtin_frame_address(0);
  const int roomToLook = stackLow != 0 && frame - stackLow >= kScanDepth + kGuardMargin;
  const unsigned char* begin = (const unsigned char*)(frame - kScanDepth);
  const unsigned char* end = (const unsigned char*)(frame - kOwnFrame);
  for (int slot = 0; slot < patternCount; ++slot) {
    copiesAfterCall[slot] = roomToLook && patterns[slot].size > 0 ? copiesIn(begin, end, &patterns[slot]) : -1;
  }
  wipeAndFree(text, text == NULL ? 0 : strlen(text));
  wipeAndFree(bytes, byteCount > 0 ? (size_t)byteCount : 0);
  return result;
}

JNIEXPORT jint JNICALL Java_com_qlmx_test_StackScan_copiesAfterCall(JNIEnv* env, jclass type, jint slot) {
  (void)env;
  (void)type;
  return slot < 0 || slot >= kMaxPatterns ? -1 : copiesAfterCall[slot];
}

/* ---- Any memory of the process ---------------------------------------------------------- */

static int pipeEnds[2] = {-1, -1};
static size_t pipeRoom;

static int openPipe(void) {
  if (pipeEnds[0] >= 0) return 1;
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return 0;
  const int room = fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20);
  pipeRoom = room > 0 ? (size_t)room : 4096;
  return 1;
}

/* The system calls themselves, not the C library's functions: a sanitizer's interceptor of
 * write would check (and refuse) memory that no object of the program owns. */
static ssize_t rawWrite(int fd, const void* from, size_t n) { return syscall(SYS_write, fd, from, n); }
static ssize_t rawRead(int fd, void* to, size_t n) { return syscall(SYS_read, fd, to, n); }

/* Moves n bytes at `from` through the pipe to `to`; 0 when `from` is not readable. */
static int throughPipe(uintptr_t from, unsigned char* to, size_t n) {
  const ssize_t written = rawWrite(pipeEnds[1], (const void*)from, n);
  if (written != (ssize_t)n) {
    if (written > 0) {
      /* A partial write (a page gone in the middle): drain what went in. */
      while (rawRead(pipeEnds[0], to, (size_t)written) < 0 && errno == EINTR) {
      }
    }
    return 0;
  }
  size_t got = 0;
  while (got < n) {
    const ssize_t r = rawRead(pipeEnds[0], to + got, n - got);
    if (r <= 0) {
      if (r < 0 && errno == EINTR) continue;
      return 0;
    }
    got += (size_t)r;
  }
  return 1;
}

/* Copies `length` bytes at `address` into the direct buffer `into`; a page that cannot be
 * read (unmapped since the caller read the mappings) reads as zeros. Returns the length,
 * or -1 when the buffer is not a direct one or no pipe can be made. */
JNIEXPORT jint JNICALL Java_com_qlmx_test_MemoryScan_read(JNIEnv* env, jclass type, jlong address, jobject into,
                                                          jint length) {
  (void)type;
  unsigned char* to = (*env)->GetDirectBufferAddress(env, into);
  if (to == NULL || length < 0 || (*env)->GetDirectBufferCapacity(env, into) < length || !openPipe()) return -1;
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  size_t done = 0;
  while (done < (size_t)length) {
    size_t n = (size_t)length - done;
    if (n > pipeRoom) n = pipeRoom;
    const uintptr_t from = (uintptr_t)address + done;
    if (!throughPipe(from, to + done, n)) {
      /* Page by page, so that only the pages that are gone read as zeros. */
      for (size_t at = 0; at < n; at += page) {
        const size_t piece = n - at < page ? n - at : page;
        if (!throughPipe(from + at, to + done + at, piece)) memset(to + done + at, 0, piece);
      }
    }
    done += n;
  }
  return length;
}
