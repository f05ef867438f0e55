// The GFNI path for CPUs with AVX2 but without AVX-512 (kGfniAvx2Path, sm4_internal.h; Intel's
// Alder Lake-N and Jasper Lake, or any GFNI CPU whose OS does not save the 512-bit
// registers): ECB and CBC decryption through sm4_gfni_lanes.h in 256-bit vectors, CBC
// encryption through sm4_gfni.cpp's chain, the key schedule through AES-NI
// (sm4_aesni_impl.h). Compiled with -mgfni -mavx2 -maes (src/crypto/CMakeLists.txt); run
// only where the CPU and the OS offer all three (sm4_paths.cpp).
#include "crypto/sm4_aesni_impl.h"
#include "crypto/sm4_gfni_lanes.h"

namespace vemo::sm4 {
namespace {

using Forms = GfniAvx2Forms<YmmGfni, XmmGfni>;

}  // namespace

const Path kGfniAvx2Path = {"gfni-avx2",        true,           kAes | kSsse3 | kAvx2 | kGfni, expandKey,
                            Forms::cryptBlocks, encryptCbcGfni, Forms::decryptCbc};

}  // namespace vemo::sm4
