// Compiled with -mavx2 -maes only (tests/native/CMakeLists.txt): nothing here may need GFNI
// or AVX-512.
#include "sm4_gfni_model.h"

#include <cstring>

#include "crypto/sm4_aesni_impl.h"
#include "crypto/sm4_gfni_lanes.h"

namespace vemo::sm4::testing {
namespace {

// Multiplication in AES's field GF(2)[x] / x^8 + x^4 + x^3 + x + 1, without branches or
// tables, so that the model passes valgrind's constant-time check as the instruction does.
unsigned multiply(unsigned a, unsigned b) {
  unsigned product = 0;
  for (int i = 0; i < 8; ++i) {
    product ^= a & (0u - (b & 1));
    b >>= 1;
    a = ((a << 1) ^ (0x1bu & (0u - (a >> 7 & 1)))) & 0xff;
  }
  return product;
}

// x^254, the inverse of x (0 for 0).
unsigned inverse(unsigned x) {
  unsigned result = 1, power = x;
  for (int i = 1; i < 8; ++i) {
    power = multiply(power, power);
    result = multiply(result, power);
  }
  return result;
}

unsigned parity(unsigned v) {
  v ^= v >> 4;
  v ^= v >> 2;
  v ^= v >> 1;
  return v & 1;
}

// The SDM's affine_byte: bit i of the result is the parity of (matrix byte 7 - i AND x),
// XORed with bit i of the constant; each byte of a vector takes the quadword it lies in.
template <bool kInvert, int kConstant, class V>
V affineBytes(V x, V matrix) {
  unsigned char bytes[sizeof(V)], rows[sizeof(V)];
  std::memcpy(bytes, &x, sizeof bytes);
  std::memcpy(rows, &matrix, sizeof rows);
  for (size_t j = 0; j < sizeof bytes; ++j) {
    const unsigned char* qword = rows + j / 8 * 8;
    const unsigned value = kInvert ? inverse(bytes[j]) : bytes[j];
    unsigned result = 0;
    for (int i = 0; i < 8; ++i) result |= (parity(qword[7 - i] & value) ^ (kConstant >> i & 1)) << i;
    bytes[j] = static_cast<unsigned char>(result);
  }
  std::memcpy(&x, bytes, sizeof bytes);
  return x;
}

template <class Base>
struct ModelGfni : Base {
  using V = typename Base::V;
  template <int kConstant>
  static V gfAffine(V x, V matrix) {
    return affineBytes<false, kConstant>(x, matrix);
  }
  template <int kConstant>
  static V gfAffineInv(V x, V matrix) {
    return affineBytes<true, kConstant>(x, matrix);
  }
};

// A 512-bit vector as two 256-bit halves: four blocks, each operation as AVX-512 does it on
// the whole (the byte shuffles, unpacks and 16-bit shifts work within 128-bit lanes anyway).
struct ZmmPair {
  struct V {
    __m256i half[2];
  };
  static constexpr size_t kVectorBlocks = 4;
  template <class F>
  static V both(F f, V a) {
    return V{{f(a.half[0]), f(a.half[1])}};
  }
  template <class F>
  static V both(F f, V a, V b) {
    return V{{f(a.half[0], b.half[0]), f(a.half[1], b.half[1])}};
  }
  static V fromHalf(__m256i h) { return V{{h, h}}; }
  static V zero() { return fromHalf(Ymm::zero()); }
  static V table(const uint8_t* p) { return fromHalf(Ymm::table(p)); }
  static V bytes(uint8_t b) { return fromHalf(Ymm::bytes(b)); }
  static V matrix(uint64_t m) { return fromHalf(Ymm::matrix(m)); }
  static V word(const unsigned long* rk) { return fromHalf(Ymm::word(rk)); }
  static V xor_(V a, V b) { return both(Ymm::xor_, a, b); }
  static V xor3(V a, V b, V c) { return xor_(xor_(a, b), c); }
  static V and_(V a, V b) { return both(Ymm::and_, a, b); }
  static V shiftRight4(V a) { return both(Ymm::shiftRight4, a); }
  static V shuffle(V table, V index) { return both(Ymm::shuffle, table, index); }
  template <int kBits>
  static V rotl(V a) {
    return both(Ymm::rotl<kBits>, a);
  }
  static V unpackLow32(V a, V b) { return both(Ymm::unpackLow32, a, b); }
  static V unpackHigh32(V a, V b) { return both(Ymm::unpackHigh32, a, b); }
  static V unpackLow64(V a, V b) { return both(Ymm::unpackLow64, a, b); }
  static V unpackHigh64(V a, V b) { return both(Ymm::unpackHigh64, a, b); }
  static V load(const unsigned char* p, size_t n) {
    return V{{Ymm::load(p, n < 2 ? n : 2), Ymm::load(p + 2 * kBlockSize, n > 2 ? n - 2 : 0)}};
  }
  static void store(unsigned char* p, V v, size_t n) {
    Ymm::store(p, v.half[0], n < 2 ? n : 2);
    Ymm::store(p + 2 * kBlockSize, v.half[1], n > 2 ? n - 2 : 0);
  }
  static V lastBlock(__m128i b) { return fromHalf(Ymm::lastBlock(b)); }
  static V previous(V v, V before) {
    return V{{_mm256_permute2x128_si256(before.half[1], v.half[0], 0x21),
              _mm256_permute2x128_si256(v.half[0], v.half[1], 0x21)}};
  }
};

using Avx2Model = GfniAvx2Forms<ModelGfni<Ymm>, ModelGfni<Xmm>>;
using Avx512Model = GfniAvx512Forms<ModelGfni<ZmmPair>, ModelGfni<Ymm>, ModelGfni<Xmm>>;

}  // namespace

// The key schedule and CBC encryption of the AES-NI paths, so that every loop of a model
// path is constant-time like the path it stands for.
const Path kGfniAvx2ModelPath = {"gfni-avx2-model",    true,       kAes | kSsse3 | kAvx2, expandKey,
                                 Avx2Model::cryptBlocks, encryptCbc, Avx2Model::decryptCbc};
const Path kGfniAvx512ModelPath = {"gfni-avx512-model",      true,       kAes | kSsse3 | kAvx2, expandKey,
                                   Avx512Model::cryptBlocks, encryptCbc, Avx512Model::decryptCbc};

}  // namespace vemo::sm4::testing
