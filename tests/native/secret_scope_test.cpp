// The secret scope (base/secret_scope.h): once secretWork returns, by return or by
// exception, the work has left nothing in the stack below its caller nor in the vector
// registers that a callee may change.
#include "base/secret_scope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "stack_scan.h"

namespace {

using vemo::testing::Bytes;
using vemo::testing::copiesBelowCaller;
using vemo::testing::randomBytes;

const Bytes kPattern = randomBytes(256, 77);

// Work that leaves the pattern in a buffer of its frame, some way below the caller's (its
// lowest addresses are the deepest).
__attribute__((noinline)) void leavePattern() {
  unsigned char buffer[2048];
  for (size_t i = 0; i < kPattern.size(); ++i) buffer[256 + i] = kPattern[i];
  __asm__ volatile("" : : "r"(buffer) : "memory");  // the stores count as read
}

TEST(SecretScopeTest, WithoutItTheWorkLeavesItsBufferBelowTheCaller) {
  leavePattern();
  EXPECT_GT(copiesBelowCaller(kPattern), 0);
}

TEST(SecretScopeTest, ZeroesWhatTheWorkLeftBelowTheCaller) {
  vemo::secretWork(leavePattern);
  EXPECT_EQ(copiesBelowCaller(kPattern), 0);
  vemo::secretWork<vemo::kCipherStack>(leavePattern);
  EXPECT_EQ(copiesBelowCaller(kPattern), 0);
}

TEST(SecretScopeTest, ZeroesWhatTheWorkLeftWhenItThrows) {
  bool caught = false;
  try {
    vemo::secretWork([] {
      leavePattern();
      throw std::runtime_error("the work failed");
    });
  } catch (const std::runtime_error&) {
    caught = true;
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(copiesBelowCaller(kPattern), 0);
}

TEST(SecretScopeTest, PassesArgumentsAndGivesBackTheResult) {
  const auto sum = [](int a, const int& b) { return a + b; };
  EXPECT_EQ(vemo::secretWork(sum, 2, 40), 42);
}

// ---- Vector registers ----------------------------------------------------------------
//
// The work fills every vector register with a pattern; right after the scope, each register
// that a callee may change must read as zero. The values are read in the very next call,
// which touches no vector register before it stores them.

constexpr size_t kRegisterBytes = 32;
alignas(32) const unsigned char kFill[kRegisterBytes] = {
    0xA5, 0x5A, 0xC3, 0x3C, 0x96, 0x69, 0x0F, 0xF0, 0xA5, 0x5A, 0xC3, 0x3C, 0x96, 0x69, 0x0F, 0xF0,
    0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF1, 0xE2};

#if defined(__x86_64__) || defined(__i386__)
#if defined(__x86_64__)
constexpr int kVectorRegisters = 16;
#else
constexpr int kVectorRegisters = 8;
#endif
// Whole YMM registers where the OS saves them; XMM registers otherwise.
bool wideRegisters() { return __builtin_cpu_supports("avx"); }
size_t checkedBytes() { return wideRegisters() ? 32 : 16; }

#define VEMO_EACH_X86_REGISTER(op) \
  op(0) op(1) op(2) op(3) op(4) op(5) op(6) op(7)
#if defined(__x86_64__)
#define VEMO_EACH_X86_HIGH_REGISTER(op) op(8) op(9) op(10) op(11) op(12) op(13) op(14) op(15)
#else
#define VEMO_EACH_X86_HIGH_REGISTER(op)
#endif
#define VEMO_LOAD_YMM(n) "vmovdqu (%0), %%ymm" #n "\n\t"
#define VEMO_LOAD_XMM(n) "movdqu (%0), %%xmm" #n "\n\t"
#define VEMO_STORE_YMM(n) "vmovdqu %%ymm" #n ", " #n "*32(%0)\n\t"
#define VEMO_STORE_XMM(n) "movdqu %%xmm" #n ", " #n "*32(%0)\n\t"
#if defined(__x86_64__)
#define VEMO_CLOBBERS                                                                                        \
  "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", \
      "xmm13", "xmm14", "xmm15", "memory"
#else
#define VEMO_CLOBBERS "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "memory"
#endif

// Compiled for the baseline: for a function built for AVX the compiler adds a VZEROUPPER
// on the way out, which would clear the upper halves itself.
__attribute__((noinline)) void fillWide() {
  __asm__ volatile(VEMO_EACH_X86_REGISTER(VEMO_LOAD_YMM) VEMO_EACH_X86_HIGH_REGISTER(VEMO_LOAD_YMM)::"r"(kFill)
                   : VEMO_CLOBBERS);
}
__attribute__((noinline)) void fillNarrow() {
  __asm__ volatile(VEMO_EACH_X86_REGISTER(VEMO_LOAD_XMM) VEMO_EACH_X86_HIGH_REGISTER(VEMO_LOAD_XMM)::"r"(kFill)
                   : VEMO_CLOBBERS);
}
void fillVectorRegisters() { wideRegisters() ? fillWide() : fillNarrow(); }

__attribute__((noinline)) void readWide(unsigned char* out) {
  __asm__ volatile(VEMO_EACH_X86_REGISTER(VEMO_STORE_YMM) VEMO_EACH_X86_HIGH_REGISTER(VEMO_STORE_YMM)::"r"(out)
                   : "memory");
}
__attribute__((noinline)) void readNarrow(unsigned char* out) {
  __asm__ volatile(VEMO_EACH_X86_REGISTER(VEMO_STORE_XMM) VEMO_EACH_X86_HIGH_REGISTER(VEMO_STORE_XMM)::"r"(out)
                   : "memory");
}
// Register n's bytes at out + 32n; a narrow register's upper 16 bytes stay zero.
__attribute__((noinline)) void readVectorRegisters(unsigned char* out) {
  wideRegisters() ? readWide(out) : readNarrow(out);
}
// Which bytes of register n a callee may change: all of them.
bool calleeMayChange(int, size_t) { return true; }

#elif defined(__aarch64__)

constexpr int kVectorRegisters = 32;
size_t checkedBytes() { return 16; }

__attribute__((noinline)) void fillVectorRegisters() {
  __asm__ volatile(
      "ld1 {v0.16b}, [%0]\n\t"
      "mov v1.16b, v0.16b\n\tmov v2.16b, v0.16b\n\tmov v3.16b, v0.16b\n\tmov v4.16b, v0.16b\n\t"
      "mov v5.16b, v0.16b\n\tmov v6.16b, v0.16b\n\tmov v7.16b, v0.16b\n\tmov v8.16b, v0.16b\n\t"
      "mov v9.16b, v0.16b\n\tmov v10.16b, v0.16b\n\tmov v11.16b, v0.16b\n\tmov v12.16b, v0.16b\n\t"
      "mov v13.16b, v0.16b\n\tmov v14.16b, v0.16b\n\tmov v15.16b, v0.16b\n\tmov v16.16b, v0.16b\n\t"
      "mov v17.16b, v0.16b\n\tmov v18.16b, v0.16b\n\tmov v19.16b, v0.16b\n\tmov v20.16b, v0.16b\n\t"
      "mov v21.16b, v0.16b\n\tmov v22.16b, v0.16b\n\tmov v23.16b, v0.16b\n\tmov v24.16b, v0.16b\n\t"
      "mov v25.16b, v0.16b\n\tmov v26.16b, v0.16b\n\tmov v27.16b, v0.16b\n\tmov v28.16b, v0.16b\n\t"
      "mov v29.16b, v0.16b\n\tmov v30.16b, v0.16b\n\tmov v31.16b, v0.16b\n\t" ::"r"(kFill)
      : "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11", "v12", "v13", "v14", "v15",
        "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24", "v25", "v26", "v27", "v28", "v29", "v30",
        "v31", "memory");
}

#define VEMO_STORE_V(n) "str q" #n ", [%0, #" #n "*32]\n\t"
__attribute__((noinline)) void readVectorRegisters(unsigned char* out) {
  __asm__ volatile(VEMO_STORE_V(0) VEMO_STORE_V(1) VEMO_STORE_V(2) VEMO_STORE_V(3) VEMO_STORE_V(4) VEMO_STORE_V(5)
                       VEMO_STORE_V(6) VEMO_STORE_V(7) VEMO_STORE_V(8) VEMO_STORE_V(9) VEMO_STORE_V(10)
                           VEMO_STORE_V(11) VEMO_STORE_V(12) VEMO_STORE_V(13) VEMO_STORE_V(14) VEMO_STORE_V(15)
                               VEMO_STORE_V(16) VEMO_STORE_V(17) VEMO_STORE_V(18) VEMO_STORE_V(19)
                                   VEMO_STORE_V(20) VEMO_STORE_V(21) VEMO_STORE_V(22) VEMO_STORE_V(23)
                                       VEMO_STORE_V(24) VEMO_STORE_V(25) VEMO_STORE_V(26) VEMO_STORE_V(27)
                                           VEMO_STORE_V(28) VEMO_STORE_V(29) VEMO_STORE_V(30) VEMO_STORE_V(31)::"r"(out)
                   : "memory");
}
// AAPCS64: the low 64 bits of v8-v15 are the caller's.
bool calleeMayChange(int n, size_t byte) { return n < 8 || n > 15 || byte >= 8; }

#elif defined(__arm__) && defined(__ARM_NEON)

constexpr int kVectorRegisters = 16;  // q0-q15 (d0-d31)
size_t checkedBytes() { return 16; }

__attribute__((noinline)) void fillVectorRegisters() {
  __asm__ volatile(
      "vld1.8 {d0-d1}, [%0]\n\t"
      "vmov q1, q0\n\tvmov q2, q0\n\tvmov q3, q0\n\tvmov q4, q0\n\tvmov q5, q0\n\tvmov q6, q0\n\tvmov q7, q0\n\t"
      "vmov q8, q0\n\tvmov q9, q0\n\tvmov q10, q0\n\tvmov q11, q0\n\tvmov q12, q0\n\tvmov q13, q0\n\t"
      "vmov q14, q0\n\tvmov q15, q0\n\t" ::"r"(kFill)
      : "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11", "d12", "d13", "d14", "d15", "d16",
        "d17", "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25", "d26", "d27", "d28", "d29", "d30", "d31",
        "memory");
}

__attribute__((noinline)) void readVectorRegisters(unsigned char* out) {
  __asm__ volatile(
      "vst1.8 {d0-d1}, [%0]!\n\tadd %0, %0, #16\n\tvst1.8 {d2-d3}, [%0]!\n\tadd %0, %0, #16\n\t"
      "vst1.8 {d4-d5}, [%0]!\n\tadd %0, %0, #16\n\tvst1.8 {d6-d7}, [%0]!\n\tadd %0, %0, #16\n\t"
      "vst1.8 {d8-d9}, [%0]!\n\tadd %0, %0, #16\n\tvst1.8 {d10-d11}, [%0]!\n\tadd %0, %0, #16\n\t"
      "vst1.8 {d12-d13}, [%0]!\n\tadd %0, %0, #16\n\tvst1.8 {d14-d15}, [%0]!\n\tadd %0, %0, #16\n\t"
      "vst1.8 {d16-d17}, [%0]!\n\tadd %0, %0, #16\n\tvst1.8 {d18-d19}, [%0]!\n\tadd %0, %0, #16\n\t"
      "vst1.8 {d20-d21}, [%0]!\n\tadd %0, %0, #16\n\tvst1.8 {d22-d23}, [%0]!\n\tadd %0, %0, #16\n\t"
      "vst1.8 {d24-d25}, [%0]!\n\tadd %0, %0, #16\n\tvst1.8 {d26-d27}, [%0]!\n\tadd %0, %0, #16\n\t"
      "vst1.8 {d28-d29}, [%0]!\n\tadd %0, %0, #16\n\tvst1.8 {d30-d31}, [%0]!\n\t"
      : "+r"(out)
      :
      : "memory");
}
// AAPCS: d8-d15 (q4-q7) are the caller's.
bool calleeMayChange(int n, size_t) { return n < 4 || n > 7; }

#else
#define VEMO_NO_VECTOR_REGISTER_TEST
#endif

#if !defined(VEMO_NO_VECTOR_REGISTER_TEST)
TEST(SecretScopeTest, ClearsTheVectorRegistersACalleeMayChange) {
  alignas(32) unsigned char registers[32][kRegisterBytes] = {};
  fillVectorRegisters();
  readVectorRegisters(&registers[0][0]);
  ASSERT_EQ(std::memcmp(registers[1], kFill, checkedBytes()), 0) << "the registers do not keep the fill";

  std::memset(registers, 0, sizeof registers);
  vemo::secretWork(fillVectorRegisters);
  readVectorRegisters(&registers[0][0]);
  for (int n = 0; n < kVectorRegisters; ++n) {
    for (size_t byte = 0; byte < checkedBytes(); ++byte) {
      if (calleeMayChange(n, byte)) {
        EXPECT_EQ(registers[n][byte], 0) << "register " << n << ", byte " << byte;
      }
    }
  }
}
#endif

}  // namespace
