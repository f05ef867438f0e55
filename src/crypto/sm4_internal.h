// The work behind sm4.h's functions, for the library's own code and tests. Not exported.
//
// SM4 runs on one of several paths, each a set of four functions under one contract
// (Path below): the portable C++ one, built everywhere, and where the CPU offers them
// NEON or the SM4 instructions on AArch64, NEON with or without the AES instructions on
// 32-bit ARM, AES-NI (with or without AVX2, with or without GFNI for CBC encryption) or
// GFNI (with AVX2 or AVX-512) on x86-64 and 32-bit x86. The path is chosen once per process
// (activePath) and every path gives the same bytes. All of them are constant-time.
//
// Files compiled for more than the ABI's baseline include this header, so it declares and
// defines no inline function: the linker could keep such a copy for the whole library.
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

// What a path needs of the CPU beyond the ABI's baseline, one bit each (Path::needs).
enum CpuFeature : unsigned {
  kSsse3 = 1U << 0,            // x86
  kAes = 1U << 1,              // x86: AES-NI
  kAvx2 = 1U << 2,             // x86: AVX2, with the YMM registers saved by the OS
  kGfni = 1U << 3,             // x86: GFNI
  kSm4Instructions = 1U << 4,  // AArch64: the Armv8.2 SM4 extension (SM4E, SM4EKEY)
  kAvx512 = 1U << 5,           // x86: AVX-512 F, BW and VL, with the opmask and ZMM registers saved
  kArmAesAndPmull = 1U << 6,   // 32-bit ARM: ARMv8's AES and PMULL instructions (AT_HWCAP2)
};

// The contract of every path. Round keys are rk(0)..rk(31) in the low 32 bits of each
// element (upper bits 0), in the order the block transform uses them: reversed, they
// decrypt. Data, keys and chaining values may lie at any alignment; `out` may equal `in`,
// no other overlap; a count of 0 reads and writes nothing, the chaining value included.
struct Path {
  // As VEMO_SM4_PATH names it, and the tests and ./dev bench print it.
  const char* name;
  // True when no memory address the path reads depends on the key or the data, key
  // schedule included.
  bool constantTime;
  // The CpuFeature bits the path runs on; 0 for the ABI's baseline.
  unsigned needs;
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
  // How deep into the stack below sm4.h's entry each of the path's functions writes, which
  // the entry's secret scope then zeroes (base/secret_scope.h), in bytes: the key schedule,
  // and each loop on a message of at most kShortMessage bytes and on any. Each is the most
  // measured on the shipped builds that have the path (Clang, optimised: the host,
  // aarch64, armhf and i686 presets, where Sm4PathLoopTest checks it; on x86-64 GCC's
  // optimised build too), and at least 128 bytes more for the entry's own frames. 0: not
  // measured (a path this machine cannot run), the scope's whole kCipherStack, as on every
  // build whose frames are not the shipped ones (kShippedFrames).
  struct Depths {
    size_t shortMessage = 0;
    size_t any = 0;
  };
  struct StackUse {
    size_t keySchedule = 0;
    Depths ecb, cbcEncryption, cbcDecryption;
  };
  StackUse stack = {};
};

// The longest message for which a path's Depths::shortMessage holds: four blocks.
constexpr size_t kShortMessage = 4 * kBlockSize;

// The work of sm4.h's functions, as Path::StackUse tells it apart.
enum class Work { kKeySchedule, kEcb, kCbcEncryption, kCbcDecryption };

// The stretch of stack that sm4.h's functions zero after `path`'s work on a message of
// `bytes` bytes: the path's StackUse in whole 128-byte lengths (sm4.cpp).
size_t scopeStretch(const Path& path, Work work, size_t bytes);

// The bit-sliced path (sm4_portable.cpp), plain C++ for every CPU, constant-time: the
// S-box is a circuit of logic operations, no table.
extern const Path kPortablePath;

// The other paths, each in its own file, are built for one CPU family and run only where
// the CPU offers what they use (sm4_paths.cpp asks it).
#if defined(__aarch64__)
extern const Path kNeonPath;  // sm4_neon.cpp: constant-time, every AArch64 CPU
extern const Path kSm4ePath;  // sm4_sm4e.cpp: constant-time, the SM4E/SM4EKEY instructions
#elif defined(__arm__)
extern const Path kNeon32Path;     // sm4_neon32.cpp: constant-time, every 32-bit ARM CPU with NEON
extern const Path kNeon32AesPath;  // sm4_neon32_aes.cpp: constant-time, the AES and PMULL instructions
#elif defined(__x86_64__) || defined(__i386__)
extern const Path kAesniPath;       // sm4_aesni.cpp: constant-time, AES-NI and SSSE3
extern const Path kAesniGfniPath;   // kAesniPath with CBC encryption through GFNI
extern const Path kAesniAvx2Path;   // sm4_aesni_avx2.cpp: constant-time, AES-NI and AVX2
extern const Path kGfniAvx2Path;    // sm4_gfni_avx2.cpp: constant-time, GFNI, AVX2 (and AES-NI)
extern const Path kGfniAvx512Path;  // sm4_gfni_avx512.cpp: constant-time, GFNI, AVX-512 (and AES-NI)
// sm4_aesni.cpp: CBC encryption as Path::encryptCbc, for CPUs with AES-NI and SSSE3, in
// their SSE encoding; the AVX2 path's for a lone block (its many-block chain is its own
// VEX copy). Constant-time.
void encryptCbcAesni(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                     unsigned char* out, size_t count);
// sm4_gfni.cpp: CBC encryption as Path::encryptCbc, for CPUs with GFNI. Constant-time.
void encryptCbcGfni(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                    unsigned char* out, size_t count);

// The CpuFeature bits of an x86 CPU, from CPUID leaf 1 ECX, leaf 7 (subleaf 0) EBX and
// ECX, and XCR0 (0 where CPUID reports no OSXSAVE, so that XGETBV may not run); apart from
// the asking, so that tests can give it CPUs other than the one they run on.
unsigned x86CpuFeatures(uint32_t leaf1Ecx, uint32_t leaf7Ebx, uint32_t leaf7Ecx, uint64_t xcr0);
#endif

// The paths this build has, best first, the portable one last, whether or not this CPU runs
// them (sm4_paths.cpp): the one list that the choice of activePath, the tests, the fuzzer,
// the benchmarks and the constant-time checks go through. A new path is one line there.
struct PathList {
  const Path* const* first;
  size_t count;
  const Path* const* begin() const;
  const Path* const* end() const;
};
PathList builtPaths();

// Whether this CPU has what `path` needs (asked once per process).
bool offered(const Path& path);

// The path sm4.h's functions take: the first of builtPaths that this CPU offers, unless the
// environment variable VEMO_SM4_PATH names another one that it offers (for tests and
// benchmarks). Chosen on the first call, thread-safe; later calls read one pointer.
const Path& activePath();

// The path of that name that this build has, offered or not; null for any other name.
const Path* pathNamed(const char* name);

// The portable path's block transform: 32 rounds and the reverse transform with the keys in
// array order. Reads all 16 input bytes before writing, so `out` may equal `in`.
void sm4_crypt_block(const unsigned long round_keys[kRounds], const unsigned char in[16], unsigned char out[16]);

}  // namespace vemo::sm4
