/* Instruction counter for qemu-user's TCG plugin interface (API version 1, as Debian's
 * qemu 7.2 loads it): counts the guest instructions that one run executes and writes the
 * total to qemu's log at exit, as the line "insns: N".
 *
 *   qemu-aarch64 -L / -plugin ./libvemo_qemu_insn_count.so -d plugin -D count.log prog args
 *
 * At translation each block gets one inline "add its instruction count to the counter"
 * op, so counting costs no call per block. The count is of instructions the guest
 * executes, deterministic for the same program, arguments and environment; it is not a
 * cycle count. A block left early (a fault, a signal) is counted whole; the benchmark's
 * programs have none in their measured part. One counter for all vCPUs: the programs
 * counted are single-threaded.
 *
 * The few declarations below are written from qemu's documented plugin API; qemu passes
 * its handles only as opaque pointers. */
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t;
struct qemu_plugin_tb;

/* The only inline op of API version 1: add an immediate to a 64-bit counter. */
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };

typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb* tb, enum qemu_plugin_op op, void* ptr,
                                              uint64_t imm);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
void qemu_plugin_outs(const char* string);

#define EXPORTED __attribute__((visibility("default")))

EXPORTED int qemu_plugin_version = 1;

static uint64_t executed;

static void countBlock(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, qemu_plugin_tb_n_insns(tb));
}

static void report(qemu_plugin_id_t id, void* userdata) {
  (void)id;
  (void)userdata;
  char line[64];
  snprintf(line, sizeof line, "insns: %" PRIu64 "\n", executed);
  qemu_plugin_outs(line);
}

EXPORTED int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv) {
  (void)info;
  (void)argc;
  (void)argv;
  qemu_plugin_register_vcpu_tb_trans_cb(id, countBlock);
  qemu_plugin_register_atexit_cb(id, report, NULL);
  return 0;
}
