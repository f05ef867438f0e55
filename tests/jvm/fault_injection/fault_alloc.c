/* Allocation faults for the fault-injection sweep. Preloaded into the sweep's child JVM
 * (LD_PRELOAD), it stands in front of the C library's allocator and tells apart the
 * allocations that libvemoCpp.so's own code makes: those whose immediate caller lies in
 * the library's mapping. On the desktop the library carries its C++ runtime inside
 * (-static-libstdc++), so its operator new calls malloc from inside that mapping too; the
 * C library's strdup is stood in for here for the same reason.
 *
 * What it offers (found by fault_jni.cpp through dlsym):
 *  - the library's blocks alive right now (every block the library took and nobody freed
 *    yet), counted from vemo_fault_alloc_track on;
 *  - an armed window in which the library's allocations are counted, and the k-th one
 *    fails (mode 1) or the k-th and every later one fail (mode 2), with ENOMEM.
 * Everything else passes straight to glibc. */
#define _GNU_SOURCE
#include <errno.h>
#include <link.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* glibc's allocator under its exported internal names: no dlsym(RTLD_NEXT) lookup, which
 * could itself allocate. */
extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void __libc_free(void* block);

static uintptr_t libraryStart;
static uintptr_t libraryEnd;
static atomic_int tracking;

static int mode;               /* 0: count only, 1: the k-th fails, 2: the k-th and later fail */
static unsigned long failAt;   /* k; 0 for none */
static unsigned long reached;  /* library allocations counted since arming */
static int armed;

/* The library's live blocks: open addressing over a power-of-two table, under a spin
 * lock (free is called from every thread of the JVM). */
#define SLOTS (1u << 16)
#define EMPTY ((uintptr_t)0)
#define GONE ((uintptr_t)1)
static uintptr_t live[SLOTS];
static atomic_long liveCount;
static atomic_flag liveLock = ATOMIC_FLAG_INIT;

static void lock(void) {
  while (atomic_flag_test_and_set_explicit(&liveLock, memory_order_acquire)) {
  }
}
static void unlock(void) { atomic_flag_clear_explicit(&liveLock, memory_order_release); }

static size_t slotOf(uintptr_t block) { return (size_t)((block >> 4) * 2654435761u) & (SLOTS - 1); }

static void remember(void* block) {
  const uintptr_t key = (uintptr_t)block;
  lock();
  for (size_t i = slotOf(key), n = 0; n < SLOTS; i = (i + 1) & (SLOTS - 1), ++n) {
    if (live[i] == EMPTY || live[i] == GONE) {
      live[i] = key;
      atomic_fetch_add(&liveCount, 1);
      break;
    }
  }
  unlock();
}

static void forget(void* block) {
  if (block == NULL || atomic_load(&liveCount) == 0) return;
  const uintptr_t key = (uintptr_t)block;
  lock();
  for (size_t i = slotOf(key), n = 0; n < SLOTS && live[i] != EMPTY; i = (i + 1) & (SLOTS - 1), ++n) {
    if (live[i] == key) {
      live[i] = GONE;
      atomic_fetch_sub(&liveCount, 1);
      break;
    }
  }
  unlock();
}

static int fromLibrary(const void* caller) {
  const uintptr_t address = (uintptr_t)caller;
  return atomic_load(&tracking) && address >= libraryStart && address < libraryEnd;
}

/* True when this allocation of the library's is to fail. */
static int injectFailure(void) {
  if (!armed) return 0;
  ++reached;
  if (failAt == 0 || reached < failAt) return 0;
  return mode == 2 || reached == failAt;
}

static void* take(void* block, const void* caller) {
  if (block != NULL && fromLibrary(caller)) remember(block);
  return block;
}

void* malloc(size_t size) {
  const void* caller = __builtin_return_address(0);
  if (fromLibrary(caller) && injectFailure()) {
    errno = ENOMEM;
    return NULL;
  }
  return take(__libc_malloc(size), caller);
}

void* calloc(size_t count, size_t size) {
  const void* caller = __builtin_return_address(0);
  if (fromLibrary(caller) && injectFailure()) {
    errno = ENOMEM;
    return NULL;
  }
  return take(__libc_calloc(count, size), caller);
}

void* realloc(void* block, size_t size) {
  const void* caller = __builtin_return_address(0);
  if (fromLibrary(caller) && injectFailure()) {
    errno = ENOMEM;
    return NULL; /* the old block stays the caller's */
  }
  void* moved = __libc_realloc(block, size);
  if (moved != NULL || size == 0) forget(block);
  return take(moved, caller);
}

void free(void* block) {
  forget(block);
  __libc_free(block);
}

char* strdup(const char* text) {
  const void* caller = __builtin_return_address(0);
  if (fromLibrary(caller) && injectFailure()) {
    errno = ENOMEM;
    return NULL;
  }
  const size_t size = strlen(text) + 1;
  char* copy = __libc_malloc(size);
  if (copy != NULL) memcpy(copy, text, size);
  return take(copy, caller);
}

static int findLibrary(struct dl_phdr_info* info, size_t size, void* name) {
  (void)size;
  const char* path = info->dlpi_name;
  const char* base = strrchr(path, '/');
  if (strcmp(base != NULL ? base + 1 : path, (const char*)name) != 0) return 0;
  uintptr_t low = UINTPTR_MAX, high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
    if (segment->p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + segment->p_vaddr;
    if (start < low) low = start;
    if (start + segment->p_memsz > high) high = start + segment->p_memsz;
  }
  libraryStart = low;
  libraryEnd = high;
  return 1;
}

/* Starts telling the library's allocations apart; the library must be loaded. 0 when it
 * is not. */
int vemo_fault_alloc_track(void) {
  if (dl_iterate_phdr(findLibrary, (void*)"libvemoCpp.so") == 0) return 0;
  atomic_store(&tracking, 1);
  return 1;
}

/* Drops the tombstones that forget leaves, so that a free's search stays short. */
static void compact(void) {
  static uintptr_t keep[SLOTS];
  size_t kept = 0;
  lock();
  for (size_t i = 0; i < SLOTS; ++i) {
    if (live[i] != EMPTY && live[i] != GONE) keep[kept++] = live[i];
    live[i] = EMPTY;
  }
  for (size_t j = 0; j < kept; ++j) {
    size_t i = slotOf(keep[j]);
    while (live[i] != EMPTY) i = (i + 1) & (SLOTS - 1);
    live[i] = keep[j];
  }
  unlock();
}

void vemo_fault_alloc_arm(int failMode, unsigned long k) {
  compact();
  mode = failMode;
  failAt = k;
  reached = 0;
  armed = 1;
}

/* Ends the armed window; the number of the library's allocations it saw. */
unsigned long vemo_fault_alloc_disarm(void) {
  armed = 0;
  return reached;
}

long vemo_fault_alloc_live_blocks(void) { return atomic_load(&liveCount); }
