// The GFNI path for CPUs with AVX-512 (kGfniAvx512Path, sm4_internal.h; Intel since Ice
// Lake, AMD since Zen 4): ECB and CBC decryption through sm4_gfni_lanes.h, thirty-two blocks
// at a time in 512-bit vectors, with three-way XORs (VPTERNLOGD) and rotations (VPROLD) of
// one instruction each; CBC encryption through sm4_gfni.cpp's chain, the key schedule
// through AES-NI (sm4_aesni_impl.h). Compiled with -mgfni -mavx512f -mavx512bw -mavx512vl
// -maes (src/crypto/CMakeLists.txt); run only where the CPU offers them and the OS saves the
// opmask and 512-bit registers (sm4_paths.cpp).
// GCC 12's AVX-512 intrinsics start their results from _mm512_undefined_*(), which its own
// -Wuninitialized then reports wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "crypto/sm4_aesni_impl.h"
#include "crypto/sm4_gfni_lanes.h"

namespace vemo::sm4 {
namespace {

using Forms = GfniAvx512Forms<ZmmGfni, Ymm512Gfni, Xmm512Gfni>;

}  // namespace

const Path kGfniAvx512Path = {"gfni-avx512",      true,           kAes | kSsse3 | kAvx2 | kGfni | kAvx512, expandKey,
                              Forms::cryptBlocks, encryptCbcGfni, Forms::decryptCbc};

}  // namespace vemo::sm4
