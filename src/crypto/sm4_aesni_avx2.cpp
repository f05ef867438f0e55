// The AES-NI path for CPUs with AVX2 (kAesniAvx2Path, sm4_internal.h): thirty-two blocks at
// a time in 256-bit vectors, fewer in 128-bit ones. Compiled with -maes -mavx2
// (src/crypto/CMakeLists.txt); run only where the CPU and the OS offer both (sm4_paths.cpp).
// The code is sm4_aesni_impl.h's and sm4_x86_lanes.h's; the key schedule and CBC
// encryption, one word at a time, are the same as the SSSE3 path's, here in VEX encoding.
#include "crypto/sm4_aesni_impl.h"

namespace vemo::sm4 {
namespace {

// Up to eight blocks the rounds' chain of dependent instructions decides, and a 256-bit
// AESENCLAST (two 128-bit ones, extracted and inserted) lengthens it: 128-bit vectors,
// chained. From nine on, throughput decides: four sets of eight blocks keep the vector
// units busy through each other's chains (two sets up to sixteen blocks).
using Bulk = Lanes<Ymm, AesniMapped, 4>;
using Sixteen = Lanes<Ymm, AesniMapped, 2>;
using Eight = Lanes<Xmm, AesniMapped, 2, true>;
using Four = Lanes<Xmm, AesniMapped, 1, true>;

// CBC encryption's chain, 128-bit vectors as in the SSSE3 path, which 256-bit ones would
// not speed up; but in VEX encoding, whose three-operand forms need none of the register
// copies of the SSE one: about 48 instructions per byte against 62 on x86-64, 59 against 63
// on 32-bit x86 (qemu). One block alone goes through the SSSE3 path's short form.
void encryptCbcAvx2(const unsigned long round_keys[kRounds], unsigned char iv[16], const unsigned char* in,
                    unsigned char* out, size_t count) {
  if (count == 1) return encryptCbcAesni(round_keys, iv, in, out, count);
  encryptCbc(round_keys, iv, in, out, count);
}

}  // namespace

// The stack written, measured (Sm4PathLoopTest; Path::stack): on x86-64 88 bytes for the
// key schedule and a short message, but 1,040 for CBC encryption of more than one block
// (the chain's key pairs) and 1,448 for a message of 17 blocks or more (GCC's build: 176,
// 1,120 and 1,800); on 32-bit x86, with half the vector registers, 1,172, 1,492 and 2,012.
constexpr Path::StackUse kStackWritten = sizeof(void*) == 8
                                             ? Path::StackUse{256, {384, 2048}, {1280, 1280}, {384, 2048}}
                                             : Path::StackUse{256, {1408, 2176}, {1664, 1664}, {1408, 2176}};
const Path kAesniAvx2Path = {"aesni-avx2",
                             true,
                             kAes | kSsse3 | kAvx2,
                             expandKey,
                             cryptBlocksWith<Bulk, Sixteen, Eight, Four>,
                             encryptCbcAvx2,
                             decryptCbcWith<Bulk, Sixteen, Eight, Four>,
                             kStackWritten};

}  // namespace vemo::sm4
