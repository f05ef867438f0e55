// The work behind sm4.h's functions, for the library's own code and tests. Not exported.
//
// SM4 runs on one of several paths, each a set of four functions under one contract
// (Path below): the portable C++ one, built everywhere, and where the CPU offers them
// NEON or the SM4 instructions on AArch64, NEON with or without the AES instructions on
// 32-bit ARM, AES-NI (with or without AVX2, with or without GFNI for CBC encryption) on
// x86-64 and 32-bit x86. The path is chosen once per process (activePath) and every path
// gives the same bytes. All of them are constant-time.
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
extern const Path kAesniPath;          // sm4_aesni.cpp: constant-time, AES-NI and SSSE3
extern const Path kAesniAvx2Path;      // sm4_aesni_avx2.cpp: constant-time, AES-NI and AVX2
extern const Path kAesniGfniPath;      // kAesniPath with CBC encryption through GFNI
extern const Path kAesniAvx2GfniPath;  // kAesniAvx2Path with CBC encryption through GFNI
// sm4_gfni.cpp: CBC encryption as Path::encryptCbc, for CPUs with GFNI. Constant-time.
void encryptCbcGfni(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                    unsigned char* out, size_t count);
#endif

// Every path's name, whether or not this build or CPU has it (tests and benchmarks go
// through them all, pathNamed telling which are here).
inline constexpr const char* kPathNames[] = {"portable",   "neon",       "sm4e",           "neon-aes", "aesni",
                                             "aesni-gfni", "aesni-avx2", "aesni-avx2-gfni"};

// The path sm4.h's functions take: the first this CPU offers of sm4e, neon (AArch64);
// neon-aes, neon (32-bit ARM); aesni-avx2-gfni, aesni-avx2, aesni-gfni, aesni (x86);
// portable, unless the environment variable VEMO_SM4_PATH names another one the CPU offers
// (for tests and benchmarks). Chosen on the first call, thread-safe; later
// calls read one pointer.
const Path& activePath();

// The path of that name if this build has it and this CPU can run it, else null.
const Path* pathNamed(const char* name);

// The portable path's block transform: 32 rounds and the reverse transform with the keys in
// array order. Reads all 16 input bytes before writing, so `out` may equal `in`.
void sm4_crypt_block(const unsigned long round_keys[kRounds], const unsigned char in[16], unsigned char out[16]);

}  // namespace vemo::sm4
