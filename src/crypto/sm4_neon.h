// SM4 on AArch64 with NEON, behind sm4.h's ECB and CBC loops when the compiler targets
// AArch64 (__aarch64__; every arm64-v8a CPU has NEON). The loops use what only AArch64's
// NEON has (TBL over four registers, LD4R, registers v16-v31), so 32-bit ARM with NEON
// (armeabi-v7a, which also defines __ARM_NEON) takes the portable path. Each function gives
// exactly the bytes of its portable counterpart in sm4_internal.h, under the same
// contracts: `out` may equal `in`, no other overlap; any alignment.
//
// The S-box is the standard's 256-entry table, held in sixteen vector registers for the
// whole call and applied with TBL/TBX, so no memory address depends on the data or the
// key: the table is read whole, in order, once per call.
#pragma once

#include <cstddef>

#include "crypto/sm4_internal.h"

#if defined(__aarch64__)

namespace vemo::sm4::neon {

// `count` independent blocks, eight at a time in vector lanes.
void cryptBlocks(const unsigned long round_keys[kRounds], const unsigned char* in, unsigned char* out,
                 size_t count);

// CBC encryption, one block after the other; `iv` ends as the last block written.
void encryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                unsigned char* out, size_t count);

// CBC decryption, eight blocks at a time; `iv` ends as the last block read.
void decryptCbc(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                unsigned char* out, size_t count);

}  // namespace vemo::sm4::neon

#endif
