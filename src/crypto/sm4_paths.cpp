// Which SM4 path runs: asked of the CPU once per process.
//
// AArch64: the SM4 instructions are an optional Armv8.2 extension; the kernel reports them
// as HWCAP_SM4 in AT_HWCAP (bit 19; arch/arm64/include/uapi/asm/hwcap.h in Linux, which
// bionic's <asm/hwcap.h> copies), and getauxval has it on Android since API level 18.
// NEON (Advanced SIMD) is part of every arm64-v8a CPU.
// x86-64: AES-NI and SSSE3 are CPUID leaf 1 ECX bits 25 and 9; AVX2 is leaf 7 EBX bit 5,
// usable only if the OS saves the YMM registers (OSXSAVE, then XCR0 bits 1 and 2); GFNI is
// leaf 7 ECX bit 8, and its SSE encoding, which sm4_gfni.cpp uses, needs no more; AVX-512
// F, BW and VL are leaf 7 EBX bits 16, 30 and 31, usable only if the OS also saves the
// opmask registers and both halves of the 512-bit ones (XCR0 bits 5, 6 and 7; Intel SDM
// vol. 1, 15.2 "Detection of AVX-512 Foundation Instructions"). Android's x86_64 ABI
// guarantees SSSE3 but not AES-NI (NDK "Android ABIs").
#include <cstdlib>
#include <cstring>

#include "crypto/sm4_internal.h"

#if defined(__aarch64__)
#include <sys/auxv.h>
#ifndef HWCAP_SM4
#define HWCAP_SM4 (1UL << 19)
#endif
#elif defined(__x86_64__)
#include <cpuid.h>
#ifndef bit_GFNI
#define bit_GFNI (1U << 8)
#endif
#endif

namespace vemo::sm4 {
namespace {

#if defined(__aarch64__)

bool hasSm4Instructions() { return (getauxval(AT_HWCAP) & HWCAP_SM4) != 0; }

#elif defined(__x86_64__)

// XGETBV, written out: the builtin needs the whole file compiled for XSAVE.
uint64_t extendedControlRegister0() {
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<uint64_t>(high) << 32) | low;
}

X86Features thisCpu() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return X86Features{};
  const uint32_t leaf1Ecx = ecx;
  const uint64_t xcr0 = (leaf1Ecx & bit_OSXSAVE) != 0 ? extendedControlRegister0() : 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) ebx = ecx = 0;
  return x86Features(leaf1Ecx, ebx, ecx, xcr0);
}

#endif

// The paths this CPU can run, best first; the portable one last.
struct Offered {
  const Path* paths[kMaxOfferedPaths] = {};
  int count = 0;
};

Offered offeredPaths() {
  Offered offered;
#if defined(__aarch64__)
  if (hasSm4Instructions()) offered.paths[offered.count++] = &kSm4ePath;
  offered.paths[offered.count++] = &kNeonPath;
  offered.paths[offered.count++] = &kPortablePath;
#elif defined(__x86_64__)
  offered.count = x86Paths(thisCpu(), offered.paths);
#else
  offered.paths[offered.count++] = &kPortablePath;
#endif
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

#if defined(__x86_64__)
X86Features x86Features(uint32_t leaf1Ecx, uint32_t leaf7Ebx, uint32_t leaf7Ecx, uint64_t xcr0) {
  constexpr uint64_t kYmmState = 0x6;    // SSE and AVX state
  constexpr uint64_t kZmmState = 0xe6;   // and opmask, ZMM0-15 upper halves, ZMM16-31
  constexpr uint32_t kAvx512 = (1u << 16) | (1u << 30) | (1u << 31);  // F, BW, VL
  X86Features features;
  features.aesAndSsse3 = (leaf1Ecx & bit_AES) != 0 && (leaf1Ecx & bit_SSSE3) != 0;
  features.avx2 = (xcr0 & kYmmState) == kYmmState && (leaf7Ebx & bit_AVX2) != 0;
  features.gfni = (leaf7Ecx & bit_GFNI) != 0;
  features.avx512 = features.avx2 && (xcr0 & kZmmState) == kZmmState && (leaf7Ebx & kAvx512) == kAvx512;
  return features;
}

int x86Paths(const X86Features& features, const Path* paths[kMaxOfferedPaths]) {
  int count = 0;
  // Every x86-64 path keys through AES-NI and chains CBC encryption with SSSE3 or GFNI.
  if (features.aesAndSsse3) {
    if (features.gfni && features.avx512) paths[count++] = &kGfniAvx512Path;
    if (features.gfni && features.avx2) paths[count++] = &kGfniAvx2Path;
    if (features.avx2) paths[count++] = &kAesniAvx2Path;
    if (features.gfni) paths[count++] = &kAesniGfniPath;
    paths[count++] = &kAesniPath;
  }
  paths[count++] = &kPortablePath;
  return count;
}
#endif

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
