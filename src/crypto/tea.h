// Big-endian TEA (64-bit block, 128-bit key, 32 cycles): the cipher of the TEA codec
// (codec/tea_codec.h), which adds the padding. Data and key words are read most
// significant byte first, whatever the processor. No JNI in here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/secret.h"

namespace vemo::tea {

constexpr size_t kBlockSize = 8;
constexpr size_t kKeySize = 16;

// The key words k0 to k3, read from 16 key bytes; wiped when the key goes.
struct Key {
  uint32_t word[4];
  ~Key() { wipe(word, sizeof word); }
};
Key loadKey(const unsigned char* key);

// One block; reads all eight input bytes before writing any, so `out` may equal `in`.
void encryptBlock(const Key& key, const unsigned char* in, unsigned char* out);
void decryptBlock(const Key& key, const unsigned char* in, unsigned char* out);

// `count` whole blocks, ECB. The output bytes are those of one block at a time; the
// blocks go through the cycles many at a time in vector lanes, which hides the latency of
// each block's dependent chain. `out` may equal `in`; no other overlap. Constant-time:
// shifts, additions and XORs, no table.
void encryptBlocks(const Key& key, const unsigned char* in, unsigned char* out, size_t count);
void decryptBlocks(const Key& key, const unsigned char* in, unsigned char* out, size_t count);

// The vector code's variants: plain vector instructions, on every CPU; on AArch64 CPUs with
// the SHA3 instructions also one with a round's three-way XOR in one EOR3.
// encryptBlocks and decryptBlocks above take the best one this CPU offers; tests take each.
enum class Variant { kPlain, kThreeWayXor };
bool offered(Variant variant);
void encryptBlocks(const Key& key, const unsigned char* in, unsigned char* out, size_t count, Variant variant);
void decryptBlocks(const Key& key, const unsigned char* in, unsigned char* out, size_t count, Variant variant);

}  // namespace vemo::tea
