// The GFNI paths' ECB and CBC decryption (sm4_gfni_lanes.h) over a model of
// GF2P8AFFINEQB and GF2P8AFFINEINVQB, for CPUs without GFNI (or without AVX-512): the
// same forms, rounds, loads, stores and chaining as gfni-avx2 and gfni-avx512, the two
// instructions computed byte by byte as Intel's SDM defines them, and AVX-512's 512-bit
// vectors as pairs of 256-bit ones. Test-only.
#pragma once

#include "crypto/sm4_internal.h"

namespace vemo::sm4::testing {

// Path objects whose cryptBlocks and decryptCbc are the models'; key schedule and CBC
// encryption are the AES-NI paths'. They need AVX2 and AES-NI (Path::needs, offered()).
extern const Path kGfniAvx2ModelPath;    // "gfni-avx2-model"
extern const Path kGfniAvx512ModelPath;  // "gfni-avx512-model"

}  // namespace vemo::sm4::testing
