// The SM4 paths this build has, which of them this CPU offers (asked once per process), and
// the one sm4.h's functions run.
//
// AArch64: the SM4 instructions are an optional Armv8.2 extension; the kernel reports them
// as HWCAP_SM4 in AT_HWCAP (bit 19; arch/arm64/include/uapi/asm/hwcap.h in Linux, which
// bionic's <asm/hwcap.h> copies), and getauxval has it on Android since API level 18.
// NEON (Advanced SIMD) is part of every arm64-v8a CPU.
// 32-bit ARM: NEON is armeabi-v7a's baseline (the ABI's code is built for it). ARMv8 cores
// running 32-bit code may have the AES and PMULL instructions; the kernel reports them as
// HWCAP2_AES and HWCAP2_PMULL in AT_HWCAP2 (bits 0 and 1; arch/arm/include/uapi/asm/hwcap.h
// in Linux), which getauxval gives on Android since API level 18.
// x86-64 and 32-bit x86, asked alike: AES-NI and SSSE3 are CPUID leaf 1 ECX bits 25 and
// 9; AVX2 is leaf 7 EBX bit 5, usable only if the OS saves the YMM registers (OSXSAVE, then
// XCR0 bits 1 and 2); GFNI is leaf 7 ECX bit 8, and its SSE encoding, which sm4_gfni.cpp
// uses, needs no more; AVX-512 F, BW and VL are leaf 7 EBX bits 16, 30 and 31, usable only
// if the OS also saves the opmask registers and both halves of the 512-bit ones (XCR0 bits
// 5, 6 and 7; Intel SDM vol. 1, 15.2 "Detection of AVX-512 Foundation Instructions").
// Android's x86_64 and x86 ABIs guarantee SSSE3 but not AES-NI (NDK "Android ABIs").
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

// Every path this build has, best first; the portable one last, as every CPU runs it.
const Path* const kBuiltPaths[] = {
#if defined(__aarch64__)
    &kSm4ePath,
    &kNeonPath,
#elif defined(__arm__)
    &kNeon32AesPath,
    &kNeon32Path,
#elif defined(__x86_64__) || defined(__i386__)
    &kGfniAvx512Path,
    &kGfniAvx2Path,
    &kAesniAvx2Path,
    &kAesniGfniPath,
    &kAesniPath,
#endif
    &kPortablePath,
};

#if defined(__aarch64__)

unsigned cpuFeatures() { return (getauxval(AT_HWCAP) & HWCAP_SM4) != 0 ? kSm4Instructions : 0U; }

#elif defined(__arm__)

unsigned cpuFeatures() {
  const unsigned long wanted = HWCAP2_AES | HWCAP2_PMULL;
  return (getauxval(AT_HWCAP2) & wanted) == wanted ? kArmAesAndPmull : 0U;
}

#elif defined(__x86_64__) || defined(__i386__)

// XGETBV, written out: the builtin needs the whole file compiled for XSAVE.
uint64_t extendedControlRegister0() {
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<uint64_t>(high) << 32) | low;
}

unsigned cpuFeatures() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
  const uint32_t leaf1Ecx = ecx;
  const uint64_t xcr0 = (leaf1Ecx & bit_OSXSAVE) != 0 ? extendedControlRegister0() : 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) ebx = ecx = 0;
  return x86CpuFeatures(leaf1Ecx, ebx, ecx, xcr0);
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

#if defined(__x86_64__) || defined(__i386__)
unsigned x86CpuFeatures(uint32_t leaf1Ecx, uint32_t leaf7Ebx, uint32_t leaf7Ecx, uint64_t xcr0) {
  constexpr uint64_t kYmmState = 0x6;   // SSE and AVX state
  constexpr uint64_t kZmmState = 0xe6;  // and opmask, ZMM0-15 upper halves, ZMM16-31
  constexpr uint32_t kAvx512Fbwvl = (1u << 16) | (1u << 30) | (1u << 31);
  unsigned features = 0;
  if ((leaf1Ecx & bit_SSSE3) != 0) features |= kSsse3;
  if ((leaf1Ecx & bit_AES) != 0) features |= kAes;
  if ((xcr0 & kYmmState) == kYmmState && (leaf7Ebx & bit_AVX2) != 0) {
    features |= kAvx2;
    if ((xcr0 & kZmmState) == kZmmState && (leaf7Ebx & kAvx512Fbwvl) == kAvx512Fbwvl) features |= kAvx512;
  }
  if ((leaf7Ecx & bit_GFNI) != 0) features |= kGfni;
  return features;
}
#endif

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
