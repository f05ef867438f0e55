#include "base/secret_scope.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vemo::detail {
namespace {

#if defined(__x86_64__) || defined(__i386__)

// XGETBV, written out: the builtin needs the whole file compiled for XSAVE.
unsigned extendedControlRegister0() {
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return low;
}

// AVX needs the CPU's flag and the OS saving the upper halves of the YMM registers (CPUID
// leaf 1 ECX bits 28 and 27, then XCR0 bits 1 and 2); AVX-512 leaf 7 EBX bit 16 and XCR0
// bits 5 to 7 (the mask registers, the upper halves of zmm0-15, zmm16-31).
int detectVectorRegisterSet() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return 0;
  const unsigned xcr0 = extendedControlRegister0();
  if ((xcr0 & 0x6) != 0x6) return 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return 1;
  return (ebx & bit_AVX512F) != 0 && (xcr0 & 0xe0) == 0xe0 ? 2 : 1;
}

#else

int detectVectorRegisterSet() { return 0; }

#endif

}  // namespace
}  // namespace vemo::detail

// Which vector registers this processor has that the scrub must clear: 0 for SSE only (or
// a processor that is not x86), 1 for AVX, 2 for AVX-512; -1 until the scrub's first call
// on x86 asks (two threads that ask at once find the same).
extern "C" {
__attribute__((visibility("hidden"))) extern int vemo_vector_register_set;
__attribute__((visibility("hidden"))) int vemo_detect_vector_register_set() noexcept;

int vemo_vector_register_set = -1;

int vemo_detect_vector_register_set() noexcept {
  const int set = vemo::detail::detectVectorRegisterSet();
  __atomic_store_n(&vemo_vector_register_set, set, __ATOMIC_RELAXED);
  return set;
}
}

namespace vemo {

void wipeVectorRegisters() noexcept { vemo_scrub_stack_and_registers(0); }

}  // namespace vemo

// vemo_scrub_stack_and_registers(size_t bytes), in assembly for each processor. On x86 it
// first reads vemo_vector_register_set, asking vemo_detect_vector_register_set on the first
// call (its frame lies in the stretch zeroed next). Each moves the stack pointer down by
// `bytes` and zeroes upwards from there, so that the stretch lies above the stack pointer
// while it is written (a signal taken meanwhile lands below it; valgrind sees no write
// below the stack pointer), then puts the stack pointer back. The stretch ends at the
// return address, which stays. The stores are as wide as the registers just cleared, the
// loops' turns as few as the stores allow: on x86 two 32-byte stores a turn with AVX (four
// of 16 bytes without), aligned (the stack pointer is first moved down to a multiple of 32,
// and the top 64 bytes, which the turns may miss, are written unaligned); on AArch64 four
// pairs of 16-byte registers, on 32-bit ARM sixteen 8-byte ones (d16-d31; d0-d7 twice
// without NEON): 128 bytes a turn, hence stretches of whole 128 bytes. A short stretch
// (the few hundred bytes an SM4 block on a fast path writes) then costs a few dozen stores
// rather than the string instruction's start-up, and qemu counts a few instructions per
// 64 bytes, not one per word.
#if defined(__x86_64__)

__asm__(R"(
  .pushsection .text.vemo_scrub_stack_and_registers,"ax",@progbits
  .globl vemo_scrub_stack_and_registers
  .hidden vemo_scrub_stack_and_registers
  .type vemo_scrub_stack_and_registers,@function
  .p2align 4
vemo_scrub_stack_and_registers:
  .cfi_startproc
  endbr64
  movl vemo_vector_register_set(%rip), %esi
  testl %esi, %esi
  jns 3f
  pushq %rdi
  .cfi_adjust_cfa_offset 8
  call vemo_detect_vector_register_set
  popq %rdi
  .cfi_adjust_cfa_offset -8
  movl %eax, %esi
3:
  movq %rsp, %r11
  .cfi_def_cfa_register %r11
  subq %rdi, %rsp
  andq $-32, %rsp
  leaq -64(%r11), %rcx
  testl %esi, %esi
  jz 1f
  vzeroall
  testq %rdi, %rdi
  jz 4f
  movq %rsp, %rdi
5:
  vmovdqa %ymm0, (%rdi)
  vmovdqa %ymm0, 32(%rdi)
  addq $64, %rdi
  cmpq %rcx, %rdi
  jbe 5b
  vmovdqu %ymm0, -64(%r11)
  vmovdqu %ymm0, -32(%r11)
4:
  movq %r11, %rsp
  .cfi_def_cfa_register %rsp
  cmpl $2, %esi
  jb 2f
  vpxord %zmm16, %zmm16, %zmm16
  vpxord %zmm17, %zmm17, %zmm17
  vpxord %zmm18, %zmm18, %zmm18
  vpxord %zmm19, %zmm19, %zmm19
  vpxord %zmm20, %zmm20, %zmm20
  vpxord %zmm21, %zmm21, %zmm21
  vpxord %zmm22, %zmm22, %zmm22
  vpxord %zmm23, %zmm23, %zmm23
  vpxord %zmm24, %zmm24, %zmm24
  vpxord %zmm25, %zmm25, %zmm25
  vpxord %zmm26, %zmm26, %zmm26
  vpxord %zmm27, %zmm27, %zmm27
  vpxord %zmm28, %zmm28, %zmm28
  vpxord %zmm29, %zmm29, %zmm29
  vpxord %zmm30, %zmm30, %zmm30
  vpxord %zmm31, %zmm31, %zmm31
  kxorw %k0, %k0, %k0
  kxorw %k1, %k1, %k1
  kxorw %k2, %k2, %k2
  kxorw %k3, %k3, %k3
  kxorw %k4, %k4, %k4
  kxorw %k5, %k5, %k5
  kxorw %k6, %k6, %k6
  kxorw %k7, %k7, %k7
  jmp 2f
1:
  .cfi_def_cfa_register %r11
  pxor %xmm0, %xmm0
  pxor %xmm1, %xmm1
  pxor %xmm2, %xmm2
  pxor %xmm3, %xmm3
  pxor %xmm4, %xmm4
  pxor %xmm5, %xmm5
  pxor %xmm6, %xmm6
  pxor %xmm7, %xmm7
  pxor %xmm8, %xmm8
  pxor %xmm9, %xmm9
  pxor %xmm10, %xmm10
  pxor %xmm11, %xmm11
  pxor %xmm12, %xmm12
  pxor %xmm13, %xmm13
  pxor %xmm14, %xmm14
  pxor %xmm15, %xmm15
  testq %rdi, %rdi
  jz 7f
  movq %rsp, %rdi
6:
  movaps %xmm0, (%rdi)
  movaps %xmm0, 16(%rdi)
  movaps %xmm0, 32(%rdi)
  movaps %xmm0, 48(%rdi)
  addq $64, %rdi
  cmpq %rcx, %rdi
  jbe 6b
  movups %xmm0, -64(%r11)
  movups %xmm0, -48(%r11)
  movups %xmm0, -32(%r11)
  movups %xmm0, -16(%r11)
7:
  movq %r11, %rsp
  .cfi_def_cfa_register %rsp
2:
  xorl %eax, %eax
  xorl %ecx, %ecx
  xorl %edx, %edx
  xorl %esi, %esi
  xorl %edi, %edi
  xorl %r8d, %r8d
  xorl %r9d, %r9d
  xorl %r10d, %r10d
  xorl %r11d, %r11d
  ret
  .cfi_endproc
  .size vemo_scrub_stack_and_registers, .-vemo_scrub_stack_and_registers
  .popsection
)");

#elif defined(__i386__)

// cdecl: the argument above the return address. The set is read position-independently;
// once AVX or SSE is told apart, eax counts no more and the loop ends in it.
__asm__(R"(
  .pushsection .text.vemo_scrub_stack_and_registers,"ax",@progbits
  .globl vemo_scrub_stack_and_registers
  .hidden vemo_scrub_stack_and_registers
  .type vemo_scrub_stack_and_registers,@function
  .p2align 4
vemo_scrub_stack_and_registers:
  .cfi_startproc
  endbr32
  call 4f
4:
  .cfi_adjust_cfa_offset 4
  popl %eax
  .cfi_adjust_cfa_offset -4
  addl $_GLOBAL_OFFSET_TABLE_+(.-4b), %eax
  movl vemo_vector_register_set@GOTOFF(%eax), %eax
  testl %eax, %eax
  jns 3f
  subl $12, %esp
  .cfi_adjust_cfa_offset 12
  call vemo_detect_vector_register_set
  addl $12, %esp
  .cfi_adjust_cfa_offset -12
3:
  movl 4(%esp), %ecx
  movl %esp, %edx
  .cfi_def_cfa_register %edx
  subl %ecx, %esp
  andl $-32, %esp
  testl %eax, %eax
  jz 1f
  vzeroall
  testl %ecx, %ecx
  jz 2f
  movl %esp, %ecx
  leal -64(%edx), %eax
5:
  vmovdqa %ymm0, (%ecx)
  vmovdqa %ymm0, 32(%ecx)
  addl $64, %ecx
  cmpl %eax, %ecx
  jbe 5b
  vmovdqu %ymm0, -64(%edx)
  vmovdqu %ymm0, -32(%edx)
  jmp 2f
1:
  pxor %xmm0, %xmm0
  pxor %xmm1, %xmm1
  pxor %xmm2, %xmm2
  pxor %xmm3, %xmm3
  pxor %xmm4, %xmm4
  pxor %xmm5, %xmm5
  pxor %xmm6, %xmm6
  pxor %xmm7, %xmm7
  testl %ecx, %ecx
  jz 2f
  movl %esp, %ecx
  leal -64(%edx), %eax
6:
  movaps %xmm0, (%ecx)
  movaps %xmm0, 16(%ecx)
  movaps %xmm0, 32(%ecx)
  movaps %xmm0, 48(%ecx)
  addl $64, %ecx
  cmpl %eax, %ecx
  jbe 6b
  movups %xmm0, -64(%edx)
  movups %xmm0, -48(%edx)
  movups %xmm0, -32(%edx)
  movups %xmm0, -16(%edx)
2:
  movl %edx, %esp
  .cfi_def_cfa_register %esp
  xorl %eax, %eax
  xorl %ecx, %ecx
  xorl %edx, %edx
  ret
  .cfi_endproc
  .size vemo_scrub_stack_and_registers, .-vemo_scrub_stack_and_registers
  .popsection
)");

#elif defined(__aarch64__)

// BTI C first (a NOP where branch protection is off), for a caller built with it.
__asm__(R"(
  .pushsection .text.vemo_scrub_stack_and_registers,"ax",%progbits
  .globl vemo_scrub_stack_and_registers
  .hidden vemo_scrub_stack_and_registers
  .type vemo_scrub_stack_and_registers,%function
  .p2align 4
vemo_scrub_stack_and_registers:
  .cfi_startproc
  hint #34
  movi v0.2d, #0
  movi v1.2d, #0
  movi v2.2d, #0
  movi v3.2d, #0
  movi v4.2d, #0
  movi v5.2d, #0
  movi v6.2d, #0
  movi v7.2d, #0
  fmov d8, d8
  fmov d9, d9
  fmov d10, d10
  fmov d11, d11
  fmov d12, d12
  fmov d13, d13
  fmov d14, d14
  fmov d15, d15
  movi v16.2d, #0
  movi v17.2d, #0
  movi v18.2d, #0
  movi v19.2d, #0
  movi v20.2d, #0
  movi v21.2d, #0
  movi v22.2d, #0
  movi v23.2d, #0
  movi v24.2d, #0
  movi v25.2d, #0
  movi v26.2d, #0
  movi v27.2d, #0
  movi v28.2d, #0
  movi v29.2d, #0
  movi v30.2d, #0
  movi v31.2d, #0
  mov x9, sp
  .cfi_def_cfa_register x9
  sub x10, x9, x0
  mov sp, x10
  b 2f
1:
  stp q0, q1, [x10], #32
  stp q0, q1, [x10], #32
  stp q0, q1, [x10], #32
  stp q0, q1, [x10], #32
2:
  cmp x10, x9
  b.lo 1b
  mov sp, x9
  .cfi_def_cfa_register sp
  mov x0, xzr
  mov x1, xzr
  mov x2, xzr
  mov x3, xzr
  mov x4, xzr
  mov x5, xzr
  mov x6, xzr
  mov x7, xzr
  mov x8, xzr
  mov x9, xzr
  mov x10, xzr
  mov x11, xzr
  mov x12, xzr
  mov x13, xzr
  mov x14, xzr
  mov x15, xzr
  mov x16, xzr
  mov x17, xzr
  ret
  .cfi_endproc
  .size vemo_scrub_stack_and_registers, .-vemo_scrub_stack_and_registers
  .popsection
)");

#elif defined(__arm__)

// In the instruction set the rest of the file is compiled for, so that nothing after this
// block changes mode. Without NEON only d0-d7 are the callee's (a VFP-D16 processor has no
// d16-d31); they are zeroed from core registers, as VFP has no zero immediate.
#if defined(__thumb__)
#define VEMO_SCRUB_MODE ".thumb\n.thumb_func\n"
#else
#define VEMO_SCRUB_MODE ".arm\n"
#endif
#if defined(__ARM_NEON)
#define VEMO_SCRUB_VECTORS                                                                              \
  "vmov.i32 q0, #0\nvmov.i32 q1, #0\nvmov.i32 q2, #0\nvmov.i32 q3, #0\nvmov.i32 q8, #0\nvmov.i32 q9, #0\n" \
  "vmov.i32 q10, #0\nvmov.i32 q11, #0\nvmov.i32 q12, #0\nvmov.i32 q13, #0\nvmov.i32 q14, #0\n"            \
  "vmov.i32 q15, #0\n"
// 128 bytes of zeros from r2 on, r2 moved past them.
#define VEMO_SCRUB_STORE "vstmia r2!, {d16-d31}\n"
#else
#define VEMO_SCRUB_VECTORS                                                                              \
  "mov r3, #0\nvmov d0, r3, r3\nvmov d1, r3, r3\nvmov d2, r3, r3\nvmov d3, r3, r3\nvmov d4, r3, r3\n"     \
  "vmov d5, r3, r3\nvmov d6, r3, r3\nvmov d7, r3, r3\n"
#define VEMO_SCRUB_STORE "vstmia r2!, {d0-d7}\nvstmia r2!, {d0-d7}\n"
#endif

__asm__(".pushsection .text.vemo_scrub_stack_and_registers,\"ax\",%progbits\n"
        ".syntax unified\n"
        ".globl vemo_scrub_stack_and_registers\n"
        ".hidden vemo_scrub_stack_and_registers\n"
        ".type vemo_scrub_stack_and_registers,%function\n"
        ".p2align 2\n" VEMO_SCRUB_MODE
        "vemo_scrub_stack_and_registers:\n"
        ".fnstart\n"
        ".cantunwind\n" VEMO_SCRUB_VECTORS
        "mov r1, sp\n"
        "sub r2, r1, r0\n"
        "mov sp, r2\n"
        "b 2f\n"
        "1:\n" VEMO_SCRUB_STORE
        "2:\n"
        "cmp r2, r1\n"
        "blo 1b\n"
        "mov sp, r1\n"
        "mov r0, #0\n"
        "mov r1, #0\n"
        "mov r2, #0\n"
        "mov r3, #0\n"
        "mov r12, #0\n"
        "bx lr\n"
        ".fnend\n"
        ".size vemo_scrub_stack_and_registers, .-vemo_scrub_stack_and_registers\n"
        ".popsection\n");

#undef VEMO_SCRUB_MODE
#undef VEMO_SCRUB_VECTORS
#undef VEMO_SCRUB_STORE

#else

// Elsewhere the stack is zeroed from C (the start of the stretch holds this function's own
// small frame) and no register is cleared.
extern "C" __attribute__((noinline)) void vemo_scrub_stack_and_registers(size_t bytes) noexcept {
  volatile unsigned char* stretch = static_cast<unsigned char*>(__builtin_alloca(bytes));
  for (size_t i = 0; i < bytes; ++i) stretch[i] = 0;
}

#endif
