// The SM4 paths this build has, which of them this CPU offers (asked once per process), and
// the one sm4.h's functions run.
//
// AArch64: the SM4 instructions are an optional Armv8.2 extension; the kernel reports them
// as HWCAP_SM4 in AT_HWCAP (bit 19; arch/arm64/include/uapi/asm/hwcap.h in Linux, which
// bionic's <asm/hwcap.h> copies), and getauxval has it on Android since API level 18.
// NEON (Advanced SIMD) is part of every arm64-v8a CPU.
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
#elif defined(__x86_64__)
#include <cpuid.h>
#ifndef bit_GFNI
#define bit_GFNI (1U << 8)
#endif
#endif

namespace vemo::sm4 {
namespace {

// Every path this build has, best first; the portable one last, as every CPU runs it.
const Path* const kBuiltPaths[] = {
#if defined(__aarch64__)
    &kSm4ePath,
    &kNeonPath,
#elif defined(__x86_64__)
    &kAesniAvx2GfniPath,
    &kAesniAvx2Path,
    &kAesniGfniPath,
    &kAesniPath,
#endif
    &kPortablePath,
};

#if defined(__aarch64__)

unsigned cpuFeatures() { return (getauxval(AT_HWCAP) & HWCAP_SM4) != 0 ? kSm4Instructions : 0U; }

#elif defined(__x86_64__)

// XGETBV, written out: the builtin needs the whole file compiled for XSAVE.
unsigned extendedControlRegister0() {
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return low;
}

unsigned cpuFeatures() {
  unsigned features = 0;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return features;
  if ((ecx & bit_SSSE3) != 0) features |= kSsse3;
  if ((ecx & bit_AES) != 0) features |= kAes;
  const bool osSavesYmm = (ecx & bit_OSXSAVE) != 0 && (extendedControlRegister0() & 0x6) == 0x6;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return features;
  if (osSavesYmm && (ebx & bit_AVX2) != 0) features |= kAvx2;
  if ((ecx & bit_GFNI) != 0) features |= kGfni;
  return features;
}

#else

unsigned cpuFeatures() { return 0; }

#endif

unsigned cpuFeaturesOnce() {
  static const unsigned features = cpuFeatures();
  return features;
}

const Path& choosePath() {
  const char* forced = std::getenv("VEMO_SM4_PATH");
  if (forced != nullptr) {
    const Path* path = pathNamed(forced);
    if (path != nullptr && offered(*path)) return *path;
  }
  for (const Path* path : builtPaths()) {
    if (offered(*path)) return *path;
  }
  return kPortablePath;
}

}  // namespace

const Path* const* PathList::begin() const { return first; }
const Path* const* PathList::end() const { return first + count; }

PathList builtPaths() { return {kBuiltPaths, sizeof kBuiltPaths / sizeof kBuiltPaths[0]}; }

bool offered(const Path& path) { return (cpuFeaturesOnce() & path.needs) == path.needs; }

const Path* pathNamed(const char* name) {
  for (const Path* path : builtPaths()) {
    if (std::strcmp(path->name, name) == 0) return path;
  }
  return nullptr;
}

const Path& activePath() {
  static const Path& chosen = choosePath();
  return chosen;
}

}  // namespace vemo::sm4
