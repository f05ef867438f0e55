// SM4 as GB/T 32907-2016 defines it: the constant tables every path uses, then sm4.h's
// functions over the path in use (sm4_paths.cpp chooses it). The key schedule and the
// block loops are each path's: sm4_portable.cpp's on every CPU, the others' where the CPU
// offers what they use.
#include "vemoCpp/sm4.h"

#include <cstdint>

#include "base/secret_scope.h"
#include "crypto/sm4_internal.h"

namespace vemo::sm4 {

// ---- Constant tables -----------------------------------------------------------------

const uint8_t kSbox[256] = {
    0xd6, 0x90, 0xe9, 0xfe, 0xcc, 0xe1, 0x3d, 0xb7, 0x16, 0xb6, 0x14, 0xc2, 0x28, 0xfb, 0x2c, 0x05,
    0x2b, 0x67, 0x9a, 0x76, 0x2a, 0xbe, 0x04, 0xc3, 0xaa, 0x44, 0x13, 0x26, 0x49, 0x86, 0x06, 0x99,
    0x9c, 0x42, 0x50, 0xf4, 0x91, 0xef, 0x98, 0x7a, 0x33, 0x54, 0x0b, 0x43, 0xed, 0xcf, 0xac, 0x62,
    0xe4, 0xb3, 0x1c, 0xa9, 0xc9, 0x08, 0xe8, 0x95, 0x80, 0xdf, 0x94, 0xfa, 0x75, 0x8f, 0x3f, 0xa6,
    0x47, 0x07, 0xa7, 0xfc, 0xf3, 0x73, 0x17, 0xba, 0x83, 0x59, 0x3c, 0x19, 0xe6, 0x85, 0x4f, 0xa8,
    0x68, 0x6b, 0x81, 0xb2, 0x71, 0x64, 0xda, 0x8b, 0xf8, 0xeb, 0x0f, 0x4b, 0x70, 0x56, 0x9d, 0x35,
    0x1e, 0x24, 0x0e, 0x5e, 0x63, 0x58, 0xd1, 0xa2, 0x25, 0x22, 0x7c, 0x3b, 0x01, 0x21, 0x78, 0x87,
    0xd4, 0x00, 0x46, 0x57, 0x9f, 0xd3, 0x27, 0x52, 0x4c, 0x36, 0x02, 0xe7, 0xa0, 0xc4, 0xc8, 0x9e,
    0xea, 0xbf, 0x8a, 0xd2, 0x40, 0xc7, 0x38, 0xb5, 0xa3, 0xf7, 0xf2, 0xce, 0xf9, 0x61, 0x15, 0xa1,
    0xe0, 0xae, 0x5d, 0xa4, 0x9b, 0x34, 0x1a, 0x55, 0xad, 0x93, 0x32, 0x30, 0xf5, 0x8c, 0xb1, 0xe3,
    0x1d, 0xf6, 0xe2, 0x2e, 0x82, 0x66, 0xca, 0x60, 0xc0, 0x29, 0x23, 0xab, 0x0d, 0x53, 0x4e, 0x6f,
    0xd5, 0xdb, 0x37, 0x45, 0xde, 0xfd, 0x8e, 0x2f, 0x03, 0xff, 0x6a, 0x72, 0x6d, 0x6c, 0x5b, 0x51,
    0x8d, 0x1b, 0xaf, 0x92, 0xbb, 0xdd, 0xbc, 0x7f, 0x11, 0xd9, 0x5c, 0x41, 0x1f, 0x10, 0x5a, 0xd8,
    0x0a, 0xc1, 0x31, 0x88, 0xa5, 0xcd, 0x7b, 0xbd, 0x2d, 0x74, 0xd0, 0x12, 0xb8, 0xe5, 0xb4, 0xb0,
    0x89, 0x69, 0x97, 0x4a, 0x0c, 0x96, 0x77, 0x7e, 0x65, 0xb9, 0xf1, 0x09, 0xc5, 0x6e, 0xc6, 0x84,
    0x18, 0xf0, 0x7d, 0xec, 0x3a, 0xdc, 0x4d, 0x20, 0x79, 0xee, 0x5f, 0x3e, 0xd7, 0xcb, 0x39, 0x48,
};

// System parameters FK0 to FK3.
const uint32_t kFk[4] = {0xa3b1bac6, 0x56aa3350, 0x677d9197, 0xb27022dc};

namespace {

// Fixed parameters CK0 to CK31: byte j of CKi is (4i + j) * 7 mod 256, most significant first.
constexpr uint32_t ck(int i) {
  uint32_t word = 0;
  for (int j = 0; j < 4; ++j) word = word << 8 | static_cast<uint32_t>((4 * i + j) * 7 % 256);
  return word;
}

}  // namespace

const uint32_t kCk[kRounds] = {ck(0),  ck(1),  ck(2),  ck(3),  ck(4),  ck(5),  ck(6),  ck(7),
                               ck(8),  ck(9),  ck(10), ck(11), ck(12), ck(13), ck(14), ck(15),
                               ck(16), ck(17), ck(18), ck(19), ck(20), ck(21), ck(22), ck(23),
                               ck(24), ck(25), ck(26), ck(27), ck(28), ck(29), ck(30), ck(31)};

namespace {

// Number of whole blocks a signed length covers, a partial last block counted whole.
size_t blocksOf(int length) {
  return length <= 0 ? 0 : (static_cast<size_t>(length) + kBlockSize - 1) / kBlockSize;
}

}  // namespace

size_t scopeStretch(const Path& path, Work work, size_t bytes) {
  const auto of = [bytes](const Path::Depths& depths) {
    return bytes <= kShortMessage ? depths.shortMessage : depths.any;
  };
  const size_t measured = work == Work::kKeySchedule    ? path.stack.keySchedule
                          : work == Work::kEcb           ? of(path.stack.ecb)
                          : work == Work::kCbcEncryption ? of(path.stack.cbcEncryption)
                                                         : of(path.stack.cbcDecryption);
  if (!kShippedFrames || measured == 0) return kCipherStack;
  return (measured + 127) / 128 * 128;
}

}  // namespace vemo::sm4

// Every path runs inside a secret scope (base/secret_scope.h): whatever a path leaves in
// the stack or in registers of the key, the round keys or the data is gone when these
// return, so a path needs no wiping of its own beyond its buffers. The scope zeroes as much
// stack as the path was measured to write on a message that long (the path is chosen
// before: choosing it handles nothing secret).

void sm4_setkey_enc(sm4_ctx* ctx, const unsigned char key[16]) {
  const vemo::sm4::Path& path = vemo::sm4::activePath();
  vemo::secretWorkWithin(vemo::sm4::scopeStretch(path, vemo::sm4::Work::kKeySchedule, 0), [&] {
    ctx->mode = SM4_MODE_ENCRYPT;
    path.expandKey(ctx->round_keys, key);
  });
}

void sm4_setkey_dec(sm4_ctx* ctx, const unsigned char key[16]) {
  const vemo::sm4::Path& path = vemo::sm4::activePath();
  vemo::secretWorkWithin(vemo::sm4::scopeStretch(path, vemo::sm4::Work::kKeySchedule, 0), [&] {
    ctx->mode = SM4_MODE_ENCRYPT;
    path.expandKey(ctx->round_keys, key);
    for (int i = 0; i < vemo::sm4::kRounds / 2; ++i) {
      const unsigned long t = ctx->round_keys[i];
      ctx->round_keys[i] = ctx->round_keys[vemo::sm4::kRounds - 1 - i];
      ctx->round_keys[vemo::sm4::kRounds - 1 - i] = t;
    }
  });
}

void sm4_crypt_ecb(const sm4_ctx* ctx, int, int length, const unsigned char* input, unsigned char* output) {
  const size_t blocks = vemo::sm4::blocksOf(length);
  if (blocks == 0) return;
  const vemo::sm4::Path& path = vemo::sm4::activePath();
  vemo::secretWorkWithin(vemo::sm4::scopeStretch(path, vemo::sm4::Work::kEcb, blocks * vemo::sm4::kBlockSize),
                         [&] { path.cryptBlocks(ctx->round_keys, input, output, blocks); });
}

void sm4_crypt_cbc(const sm4_ctx* ctx, int mode, int length, unsigned char iv[16], const unsigned char* input,
                   unsigned char* output) {
  const size_t blocks = vemo::sm4::blocksOf(length);
  if (blocks == 0) return;  // the chaining value is not even rewritten
  const vemo::sm4::Path& path = vemo::sm4::activePath();
  const bool encrypt = mode == SM4_MODE_ENCRYPT;
  const vemo::sm4::Work work = encrypt ? vemo::sm4::Work::kCbcEncryption : vemo::sm4::Work::kCbcDecryption;
  vemo::secretWorkWithin(vemo::sm4::scopeStretch(path, work, blocks * vemo::sm4::kBlockSize), [&] {
    (encrypt ? path.encryptCbc : path.decryptCbc)(ctx->round_keys, iv, input, output, blocks);
  });
}
