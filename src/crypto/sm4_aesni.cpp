// The AES-NI paths for CPUs without AVX2 (kAesniPath, kAesniGfniPath, sm4_internal.h):
// AES-NI and SSSE3, 128-bit vectors. Compiled with -maes -mssse3 (src/crypto/CMakeLists.txt);
// run only where the CPU has both (sm4_paths.cpp). The code is sm4_aesni_impl.h's and
// sm4_x86_lanes.h's; where the CPU has GFNI too, CBC encryption is sm4_gfni.cpp's.
#include "crypto/sm4_aesni_impl.h"

namespace vemo::sm4 {
namespace {

// Two sets of four blocks side by side where there are 16 vector registers; 32-bit x86 has
// eight, which one set's words and the shuffle tables already fill. (Four sets gain a
// tenth on many blocks, for twice the code, on CPUs without AVX2, which are few.)
constexpr int kSets = sizeof(void*) == 8 ? 2 : 1;

using Bulk = Lanes<Xmm, AesniMapped, kSets>;
using Four = Lanes<Xmm, AesniMapped, 1, true>;

}  // namespace

// One block alone is the ECB of its XOR with the chaining value: the short form of the
// many-block code takes it with its keys mapped in one pass, where the chain would first
// form every round's key pair (a call's fixed cost, a quarter of one block's time).
void encryptCbcAesni(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                     unsigned char* out, size_t count) {
  if (count != 1) return encryptCbc(round_keys, iv, in, out, count);
  FrameSecret<unsigned char, kBlockSize> block{};
  const __m128i chained = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(block.data), chained);
  runPart<Four>(round_keys, block.data, block.data, 1, nullptr);
  std::memcpy(out, block.data, kBlockSize);
  std::memcpy(iv, block.data, kBlockSize);
}

// The stack written, measured (Sm4PathLoopTest; Path::stack): on x86-64 88 bytes for the
// key schedule and a short message, 536 for longer ones and 1,040 for CBC encryption of more
// than one block (GCC's build: 304, 696 and 1,104); on 32-bit x86 604, 604 and 1,460. With
// GFNI, CBC encryption is not measured here (no CPU to run it).
constexpr Path::StackUse kStackWritten = sizeof(void*) == 8
                                             ? Path::StackUse{256, {512, 896}, {1280, 1280}, {512, 896}}
                                             : Path::StackUse{256, {768, 768}, {1664, 1664}, {768, 768}};
const Path kAesniPath = {"aesni",
                         true,
                         kAes | kSsse3,
                         expandKey,
                         cryptBlocksWith<Bulk, Four>,
                         encryptCbcAesni,
                         decryptCbcWith<Bulk, Four>,
                         kStackWritten};
const Path kAesniGfniPath = {"aesni-gfni", true, kAes | kSsse3 | kGfni, expandKey, cryptBlocksWith<Bulk, Four>,
                             encryptCbcGfni, decryptCbcWith<Bulk, Four>};

}  // namespace vemo::sm4
