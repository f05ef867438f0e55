// The AES-NI path for CPUs with AVX2 (kAesniAvx2Path, sm4_internal.h): sixteen blocks at a
// time in 256-bit vectors, fewer in 128-bit ones. Compiled with -maes -mavx2
// (src/crypto/CMakeLists.txt); run only where the CPU and the OS offer both (sm4_paths.cpp).
// The code is sm4_aesni_impl.h's and sm4_x86_lanes.h's; the key schedule and CBC
// encryption, one word at a time, are the same as the SSSE3 path's, here in VEX encoding.
#include "crypto/sm4_aesni_impl.h"

namespace vemo::sm4 {
namespace {

// Up to eight blocks the rounds' chain of dependent instructions decides, and a 256-bit
// AESENCLAST (two 128-bit ones, extracted and inserted) lengthens it: 128-bit vectors with
// the shorter round of AesniMapped. From nine on, throughput decides.
using Bulk = Lanes<Ymm, AesniWords, 2>;
using Eight = Lanes<Xmm, AesniMapped, 2, true>;
using Four = Lanes<Xmm, AesniMapped, 1, true>;

}  // namespace

const Path kAesniAvx2Path = {"aesni-avx2", true, expandKey, cryptBlocksWith<Bulk, Eight, Four>, encryptCbc,
                             decryptCbcWith<Bulk, Eight, Four>};

}  // namespace vemo::sm4
