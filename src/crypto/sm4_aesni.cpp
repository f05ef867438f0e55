// The AES-NI paths for CPUs without AVX2 (kAesniPath, kAesniGfniPath, sm4_internal.h):
// AES-NI and SSSE3, 128-bit vectors. Compiled with -maes -mssse3 (src/crypto/CMakeLists.txt);
// run only where the CPU has both (sm4_paths.cpp). The code is sm4_aesni_impl.h's and
// sm4_x86_lanes.h's; where the CPU has GFNI too, CBC encryption is sm4_gfni.cpp's.
#include "crypto/sm4_aesni_impl.h"

namespace vemo::sm4 {
namespace {

// Two sets of four blocks side by side where there are 16 vector registers; 32-bit x86 has
// eight, which one set's words and the shuffle tables already fill.
constexpr int kSets = sizeof(void*) == 8 ? 2 : 1;

using Bulk = Lanes<Xmm, AesniWords, kSets>;
using Short = Lanes<Xmm, AesniMapped, 1, true>;

}  // namespace

const Path kAesniPath = {"aesni",          true, expandKey, cryptBlocksWith<Bulk, Short>, encryptCbc,
                         decryptCbcWith<Bulk, Short>};
const Path kAesniGfniPath = {"aesni-gfni",   true, expandKey, cryptBlocksWith<Bulk, Short>, encryptCbcGfni,
                             decryptCbcWith<Bulk, Short>};

}  // namespace vemo::sm4
