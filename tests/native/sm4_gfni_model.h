// The GFNI paths' ECB and CBC decryption (sm4_gfni_lanes.h) over a model of
// GF2P8AFFINEQB and GF2P8AFFINEINVQB, for CPUs without GFNI (or without AVX-512): the
// same forms, rounds, loads, stores and chaining as gfni-avx2 and gfni-avx512, the two
// instructions computed byte by byte as Intel's SDM defines them, and AVX-512's 512-bit
// vectors as pairs of 256-bit ones. Needs AVX2 and AES-NI; test-only.
#pragma once

#include "crypto/sm4_internal.h"

namespace vemo::sm4::testing {

// Path objects whose cryptBlocks and decryptCbc are the models'; key schedule and CBC
// encryption are the AES-NI paths'. Null where the CPU lacks AVX2 or AES-NI.
const Path* gfniAvx2Model();
const Path* gfniAvx512Model();

}  // namespace vemo::sm4::testing
