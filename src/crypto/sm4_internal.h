// The work behind sm4.h's functions, for the library's own code and tests. Not exported.
//
// SM4 runs on one of several paths, each a set of four functions under one contract
// (Path below): the portable C++ one, built everywhere, and where the CPU offers them
// NEON or the SM4 instructions on AArch64, AES-NI (with or without AVX2, with or without
// GFNI for CBC encryption) or GFNI (with AVX2 or AVX-512) on x86-64. The
// path is chosen once per process (activePath) and every path gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vemo::sm4 {

constexpr size_t kBlockSize = 16;
constexpr int kRounds = 32;

// The standard's S-box, constant data of sm4.cpp.
extern const uint8_t kSbox[256];

// The key schedule's constants: FK0..FK3 and CK0..CK31.
extern const uint32_t kFk[4];
extern const uint32_t kCk[kRounds];

// The contract of every path. Round keys are rk(0)..rk(31) in the low 32 bits of each
// element (upper bits 0), in the order the block transform uses them: reversed, they
// decrypt. Data, keys and chaining values may lie at any alignment; `out` may equal `in`,
// no other overlap; a count of 0 reads and writes nothing, the chaining value included.
struct Path {
  // As VEMO_SM4_PATH names it, and ./dev bench prints it.
  const char* name;
  // True when no memory address the path reads depends on the key or the data, key
  // schedule included.
  bool constantTime;
  // Writes the round keys of the 16 key bytes.
  void (*expandKey)(unsigned long round_keys[kRounds], const unsigned char key[16]);
  // `count` independent blocks (ECB), each as sm4_crypt_block would do it.
  void (*cryptBlocks)(const unsigned long round_keys[kRounds], const unsigned char* in, unsigned char* out,
                      size_t count);
  // CBC encryption of `count` blocks; `iv` ends as the last block written.
  void (*encryptCbc)(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                     unsigned char* out, size_t count);
  // CBC decryption of `count` blocks; `iv` ends as the last block read.
  void (*decryptCbc)(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                     unsigned char* out, size_t count);
};

// The table-based path (sm4.cpp), for every CPU. Not constant-time: the S-box is read
// from memory at addresses that depend on the key and the data.
extern const Path kPortablePath;

// At most this many paths on one CPU.
constexpr int kMaxOfferedPaths = 8;

// The other paths, each in its own file, are built for one CPU family and run only where
// the CPU offers what they use (sm4_paths.cpp asks it).
#if defined(__aarch64__)
extern const Path kNeonPath;  // sm4_neon.cpp: constant-time, every AArch64 CPU
extern const Path kSm4ePath;  // sm4_sm4e.cpp: constant-time, the SM4E/SM4EKEY instructions
#elif defined(__x86_64__)
extern const Path kAesniPath;       // sm4_aesni.cpp: constant-time, AES-NI and SSSE3
extern const Path kAesniGfniPath;   // kAesniPath with CBC encryption through GFNI
extern const Path kAesniAvx2Path;   // sm4_aesni_avx2.cpp: constant-time, AES-NI and AVX2
extern const Path kGfniAvx2Path;    // sm4_gfni_avx2.cpp: constant-time, GFNI, AVX2 (and AES-NI)
extern const Path kGfniAvx512Path;  // sm4_gfni_avx512.cpp: constant-time, GFNI, AVX-512 (and AES-NI)
// sm4_aesni.cpp: CBC encryption as Path::encryptCbc, for CPUs with AES-NI and SSSE3, in
// their SSE encoding; the AVX2 path's too (one block at a time, 128-bit vectors do).
// Constant-time.
void encryptCbcAesni(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                     unsigned char* out, size_t count);
// sm4_gfni.cpp: CBC encryption as Path::encryptCbc, for CPUs with GFNI. Constant-time.
void encryptCbcGfni(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                    unsigned char* out, size_t count);

// What sm4_paths.cpp reads of an x86-64 CPU, and which paths that offers; apart, so that
// tests can give it CPUs other than the one they run on.
struct X86Features {
  bool aesAndSsse3 = false;
  bool avx2 = false;    // and the OS saves the 256-bit registers
  bool gfni = false;
  bool avx512 = false;  // F, BW and VL, and the OS saves the opmask and 512-bit registers
};
// From CPUID leaf 1 ECX, leaf 7 (subleaf 0) EBX and ECX, and XCR0 (0 where CPUID reports no
// OSXSAVE, so that XGETBV may not run).
X86Features x86Features(uint32_t leaf1Ecx, uint32_t leaf7Ebx, uint32_t leaf7Ecx, uint64_t xcr0);
// The paths such a CPU offers, best first, the portable one last; returns how many.
int x86Paths(const X86Features& features, const Path* paths[kMaxOfferedPaths]);
#endif

// Every path's name, whether or not this build or CPU has it (tests and benchmarks go
// through them all, pathNamed telling which are here).
inline constexpr const char* kPathNames[] = {"portable",   "neon",       "sm4e",      "aesni",
                                             "aesni-gfni", "aesni-avx2", "gfni-avx2", "gfni-avx512"};

// The path sm4.h's functions take: the first this CPU offers of sm4e, neon, gfni-avx512,
// gfni-avx2, aesni-avx2, aesni-gfni, aesni, portable, unless the environment variable VEMO_SM4_PATH names another one the
// CPU offers (for tests and benchmarks). Chosen on the first call, thread-safe; later
// calls read one pointer.
const Path& activePath();

// The path of that name if this build has it and this CPU can run it, else null.
const Path* pathNamed(const char* name);

// The portable block transform: 32 rounds and the reverse transform with the keys in array
// order. Reads all 16 input bytes before writing, so `out` may equal `in`.
void sm4_crypt_block(const unsigned long round_keys[kRounds], const unsigned char in[16], unsigned char out[16]);

}  // namespace vemo::sm4
