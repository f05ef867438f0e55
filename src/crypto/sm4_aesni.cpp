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

void encryptCbcAesni(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                     unsigned char* out, size_t count) {
  encryptCbc(round_keys, iv, in, out, count);
}

const Path kAesniPath = {"aesni", true, expandKey, cryptBlocksWith<Bulk, Four>, encryptCbcAesni,
                         decryptCbcWith<Bulk, Four>};
const Path kAesniGfniPath = {"aesni-gfni", true, expandKey, cryptBlocksWith<Bulk, Four>, encryptCbcGfni,
                             decryptCbcWith<Bulk, Four>};

}  // namespace vemo::sm4
