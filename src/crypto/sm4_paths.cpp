// Which SM4 path runs: asked of the CPU once per process.
//
// AArch64: the SM4 instructions are an optional Armv8.2 extension; the kernel reports them
// as HWCAP_SM4 in AT_HWCAP (bit 19; arch/arm64/include/uapi/asm/hwcap.h in Linux, which
// bionic's <asm/hwcap.h> copies), and getauxval has it on Android since API level 18.
// NEON (Advanced SIMD) is part of every arm64-v8a CPU.
// 32-bit ARM: NEON is armeabi-v7a's baseline (the ABI's code is built for it). ARMv8 cores
// running 32-bit code may have the AES and PMULL instructions; the kernel reports them as
// HWCAP2_AES and HWCAP2_PMULL in AT_HWCAP2 (bits 0 and 1; arch/arm/include/uapi/asm/hwcap.h
// in Linux), which getauxval gives on Android since API level 18.
// x86-64: AES-NI and SSSE3 are CPUID leaf 1 ECX bits 25 and 9; AVX2 is leaf 7 EBX bit 5,
// usable only if the OS saves the YMM registers (OSXSAVE, then XCR0 bits 1 and 2); GFNI is
// leaf 7 ECX bit 8, and its SSE encoding, which sm4_gfni.cpp uses, needs no more. Android's
// x86_64 ABI guarantees SSSE3 but not AES-NI (NDK "Android ABIs").
#include <cstdlib>
#include <cstring>

#include "crypto/sm4_internal.h"

#if defined(__aarch64__)
#include <sys/auxv.h>
#ifndef HWCAP_SM4
#define HWCAP_SM4 (1UL << 19)
#endif
#elif defined(__arm__)
#include <sys/auxv.h>
#ifndef AT_HWCAP2
#define AT_HWCAP2 26
#endif
#ifndef HWCAP2_AES
#define HWCAP2_AES (1UL << 0)
#endif
#ifndef HWCAP2_PMULL
#define HWCAP2_PMULL (1UL << 1)
#endif
#elif defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#ifndef bit_GFNI
#define bit_GFNI (1U << 8)
#endif
#endif

namespace vemo::sm4 {
namespace {

#if defined(__aarch64__)

bool hasSm4Instructions() { return (getauxval(AT_HWCAP) & HWCAP_SM4) != 0; }

#elif defined(__arm__)

bool hasAesAndPmull() {
  const unsigned long wanted = HWCAP2_AES | HWCAP2_PMULL;
  return (getauxval(AT_HWCAP2) & wanted) == wanted;
}

#elif defined(__x86_64__) || defined(__i386__)

struct X86Features {
  bool aesAndSsse3 = false;
  bool avx2 = false;
  bool gfni = false;
};

// XGETBV, written out: the builtin needs the whole file compiled for XSAVE.
unsigned extendedControlRegister0() {
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return low;
}

X86Features x86Features() {
  X86Features features;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return features;
  features.aesAndSsse3 = (ecx & bit_AES) != 0 && (ecx & bit_SSSE3) != 0;
  const bool osSavesYmm = (ecx & bit_OSXSAVE) != 0 && (extendedControlRegister0() & 0x6) == 0x6;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return features;
  features.avx2 = osSavesYmm && (ebx & bit_AVX2) != 0;
  features.gfni = (ecx & bit_GFNI) != 0;
  return features;
}

#endif

// The paths this CPU can run, best first; the portable one last.
struct Offered {
  const Path* paths[8] = {};
  int count = 0;
  void add(const Path& path) { paths[count++] = &path; }
};

Offered offeredPaths() {
  Offered offered;
#if defined(__aarch64__)
  if (hasSm4Instructions()) offered.add(kSm4ePath);
  offered.add(kNeonPath);
#elif defined(__arm__)
  if (hasAesAndPmull()) offered.add(kNeon32AesPath);
  offered.add(kNeon32Path);
#elif defined(__x86_64__) || defined(__i386__)
  const X86Features features = x86Features();
  if (features.aesAndSsse3 && features.avx2 && features.gfni) offered.add(kAesniAvx2GfniPath);
  if (features.aesAndSsse3 && features.avx2) offered.add(kAesniAvx2Path);
  if (features.aesAndSsse3 && features.gfni) offered.add(kAesniGfniPath);
  if (features.aesAndSsse3) offered.add(kAesniPath);
#endif
  offered.add(kPortablePath);
  return offered;
}

const Offered& offered() {
  static const Offered paths = offeredPaths();
  return paths;
}

const Path& choosePath() {
  const char* forced = std::getenv("VEMO_SM4_PATH");
  if (forced != nullptr) {
    if (const Path* path = pathNamed(forced)) return *path;
  }
  return *offered().paths[0];
}

}  // namespace

const Path* pathNamed(const char* name) {
  const Offered& paths = offered();
  for (int i = 0; i < paths.count; ++i) {
    if (std::strcmp(paths.paths[i]->name, name) == 0) return paths.paths[i];
  }
  return nullptr;
}

const Path& activePath() {
  static const Path& chosen = choosePath();
  return chosen;
}

}  // namespace vemo::sm4
