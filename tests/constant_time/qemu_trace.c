/* A TCG plugin for qemu-user (API version 1, as Debian's qemu 7.2 loads it) that records,
 * for marked stretches of a run, the sequence of instructions executed in the main
 * program's code and the memory addresses they access, and compares the two runs of each
 * stretch: the check that code is constant-time in what a processor's caches and branch
 * predictors can see (which instructions run, which addresses they touch), whatever its
 * secrets are.
 *
 *   qemu-aarch64 -L / -cpu max -plugin ./libvemo_qemu_trace.so -d plugin -D trace.log probe ...
 *
 * The program marks a stretch with a write(2) to a file descriptor that cannot exist, whose
 * first argument carries the mark (0x7ACE0000 | kind) and the next two its values; the
 * plugin sees every system call before it runs, and the write itself fails with EBADF:
 *
 *   kind 1  a2 = the program's load address (the log gives instruction offsets from it)
 *   kind 2  a stretch begins: a2 = its number, a3 = its run (0 or 1)
 *   kind 3  the stretch ends
 *
 * For each number the log gets one line when its second run ends:
 *
 *   trace N same E             both runs gave the same E events
 *   trace N differs I A B      the runs differ first at event I: A in the first, B in the
 *                              second, each "insn+OFFSET", "load+OFFSET/SIZE",
 *                              "store+OFFSET/SIZE" or "end"
 *
 * An event is an instruction of the main program (from qemu_plugin_start_code to
 * qemu_plugin_end_code) executed within a stretch, or a memory access one of them makes.
 * Memory offsets are from the load address too (a stack or heap address gives a large
 * offset); the two runs of a stretch use the same buffers, so their addresses agree where
 * the code is constant-time. The program is single-threaded.
 *
 * The few declarations below are written from qemu's documented plugin API
 * (include/qemu/qemu-plugin.h of qemu 7.2); qemu passes its handles only as opaque
 * pointers. */
#include <inttypes.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t;
typedef uint32_t qemu_plugin_meminfo_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;

enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_CB_R_REGS, QEMU_PLUGIN_CB_RW_REGS };
enum qemu_plugin_mem_rw { QEMU_PLUGIN_MEM_R = 1, QEMU_PLUGIN_MEM_W, QEMU_PLUGIN_MEM_RW };

typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu_index, void* userdata);
typedef void (*qemu_plugin_vcpu_mem_cb_t)(unsigned int vcpu_index, qemu_plugin_meminfo_t info, uint64_t vaddr,
                                          void* userdata);
typedef void (*qemu_plugin_vcpu_syscall_cb_t)(qemu_plugin_id_t id, unsigned int vcpu_index, int64_t num,
                                              uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5,
                                              uint64_t a6, uint64_t a7, uint64_t a8);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx);
uint64_t qemu_plugin_insn_vaddr(const struct qemu_plugin_insn* insn);
void qemu_plugin_register_vcpu_insn_exec_cb(struct qemu_plugin_insn* insn, qemu_plugin_vcpu_udata_cb_t cb,
                                            enum qemu_plugin_cb_flags flags, void* userdata);
void qemu_plugin_register_vcpu_mem_cb(struct qemu_plugin_insn* insn, qemu_plugin_vcpu_mem_cb_t cb,
                                      enum qemu_plugin_cb_flags flags, enum qemu_plugin_mem_rw rw, void* userdata);
unsigned int qemu_plugin_mem_size_shift(qemu_plugin_meminfo_t info);
bool qemu_plugin_mem_is_store(qemu_plugin_meminfo_t info);
void qemu_plugin_register_vcpu_syscall_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_syscall_cb_t cb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
uint64_t qemu_plugin_start_code(void);
uint64_t qemu_plugin_end_code(void);
void qemu_plugin_outs(const char* string);

#define EXPORTED __attribute__((visibility("default")))

EXPORTED int qemu_plugin_version = 1;

enum { kMark = 0x7ACE0000, kMarkLoadAddress = 1, kMarkBegin = 2, kMarkEnd = 3 };
enum EventKind { kInstruction, kLoad, kStore };

struct Event {
  uint64_t address;
  uint32_t kind;
  uint32_t size;
};

/* The main program's code, known once it is loaded (at the first translation). */
static uint64_t codeStart, codeEnd;
static int codeKnown;
static uint64_t loadAddress;

/* The stretch being recorded: its number and run, or none. */
static int active;
static uint64_t stretch;
static int run;

/* The first run's events, and the comparison of the second run's with them. */
static struct Event* first;
static size_t firstCount, firstRoom;
static size_t secondCount;
static int differs;
static size_t differsAt;
static struct Event differentFirst, differentSecond;

static const struct Event kEnd = {0, 3, 0};

static void record(struct Event e) {
  if (!active) return;
  if (run == 0) {
    if (firstCount == firstRoom) {
      firstRoom = firstRoom == 0 ? 1 << 16 : 2 * firstRoom;
      first = realloc(first, firstRoom * sizeof *first);
      if (first == NULL) {
        qemu_plugin_outs("qemu_trace: out of memory\n");
        abort();
      }
    }
    first[firstCount++] = e;
    return;
  }
  if (!differs) {
    const struct Event expected = secondCount < firstCount ? first[secondCount] : kEnd;
    if (expected.kind != e.kind || expected.address != e.address || expected.size != e.size) {
      differs = 1;
      differsAt = secondCount;
      differentFirst = expected;
      differentSecond = e;
    }
  }
  ++secondCount;
}

static void onInstruction(unsigned int vcpu, void* userdata) {
  (void)vcpu;
  record((struct Event){(uint64_t)(uintptr_t)userdata, kInstruction, 0});
}

static void onMemory(unsigned int vcpu, qemu_plugin_meminfo_t info, uint64_t vaddr, void* userdata) {
  (void)vcpu;
  (void)userdata;
  const uint32_t kind = qemu_plugin_mem_is_store(info) ? kStore : kLoad;
  record((struct Event){vaddr, kind, 1u << qemu_plugin_mem_size_shift(info)});
}

static void onTranslation(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  if (!codeKnown) {
    codeStart = qemu_plugin_start_code();
    codeEnd = qemu_plugin_end_code();
    codeKnown = 1;
  }
  const size_t n = qemu_plugin_tb_n_insns(tb);
  for (size_t i = 0; i < n; ++i) {
    struct qemu_plugin_insn* insn = qemu_plugin_tb_get_insn(tb, i);
    const uint64_t vaddr = qemu_plugin_insn_vaddr(insn);
    if (vaddr < codeStart || vaddr >= codeEnd) continue;
    qemu_plugin_register_vcpu_insn_exec_cb(insn, onInstruction, QEMU_PLUGIN_CB_NO_REGS, (void*)(uintptr_t)vaddr);
    qemu_plugin_register_vcpu_mem_cb(insn, onMemory, QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_MEM_RW, NULL);
  }
}

static void describe(char* out, size_t room, struct Event e) {
  static const char* const kNames[] = {"insn", "load", "store", "end"};
  if (e.kind == 3) {
    snprintf(out, room, "end");
  } else if (e.kind == kInstruction) {
    snprintf(out, room, "insn+%" PRIx64, e.address - loadAddress);
  } else {
    snprintf(out, room, "%s+%" PRIx64 "/%" PRIu32, kNames[e.kind], e.address - loadAddress, e.size);
  }
}

static void endStretch(void) {
  if (!active) return;
  active = 0;
  if (run == 0) return;
  if (!differs && secondCount != firstCount) {
    differs = 1;
    differsAt = secondCount;
    differentFirst = first[secondCount];
    differentSecond = kEnd;
  }
  char line[256];
  if (differs) {
    char a[64], b[64];
    describe(a, sizeof a, differentFirst);
    describe(b, sizeof b, differentSecond);
    snprintf(line, sizeof line, "trace %" PRIu64 " differs %zu %s %s\n", stretch, differsAt, a, b);
  } else {
    snprintf(line, sizeof line, "trace %" PRIu64 " same %zu\n", stretch, secondCount);
  }
  qemu_plugin_outs(line);
}

static void onSystemCall(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1, uint64_t a2, uint64_t a3,
                         uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8) {
  (void)id, (void)vcpu, (void)num, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
  const uint32_t mark = (uint32_t)a1;
  if ((mark & 0xFFFF0000u) != kMark) return;
  switch (mark & 0xFFFFu) {
    case kMarkLoadAddress:
      loadAddress = a2;
      break;
    case kMarkBegin:
      endStretch();
      stretch = a2;
      run = a3 == 0 ? 0 : 1;
      if (run == 0) {
        firstCount = 0;
      } else {
        secondCount = 0;
        differs = 0;
      }
      active = 1;
      break;
    case kMarkEnd:
      endStretch();
      break;
    default:
      break;
  }
}

static void atExit(qemu_plugin_id_t id, void* userdata) {
  (void)id;
  (void)userdata;
  free(first);
}

EXPORTED int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv) {
  (void)info;
  (void)argc;
  (void)argv;
  qemu_plugin_register_vcpu_tb_trans_cb(id, onTranslation);
  qemu_plugin_register_vcpu_syscall_cb(id, onSystemCall);
  qemu_plugin_register_atexit_cb(id, atExit, NULL);
  return 0;
}
