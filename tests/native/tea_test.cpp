// The TEA codec's native exports: block transforms, buffer routines, and the JNI
// routines with the built-in key. Java-side behaviour (EncodeTea, DecodeTea) is in
// tests/jvm/.../TeaCodecTest.java.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "crypto/tea.h"
#include "jvm_environment.h"
#include "test_bytes.h"
#include "vemoCpp/vemoCpp.h"

namespace {

using vemo::testing::Bytes;
using vemo::testing::fromHex;
using vemo::testing::randomBytes;
using vemo::testing::JniTest;


const Bytes kKey = fromHex("0123456712345678234567893456789a");

// ---- Block transforms --------------------------------------------------------------

// Published TEA vectors, big-endian words, as Bouncy Castle's TEAEngine also gives them.
TEST(TeaBlockTest, MatchesPublishedVectorsBothWays) {
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"00000000000000000000000000000000", "0000000000000000", "41ea3a0a94baa940"},
      {"00000000000000000000000000000000", "0102030405060708", "6a2f9cf3fccf3c55"},
      {"0123456712345678234567893456789a", "0000000000000000", "34e943b0900f5dcb"},
      {"0123456712345678234567893456789a", "0102030405060708", "773dc179878a81c0"},
  };
  for (const auto& c : cases) {
    const Bytes key = fromHex(c.key), plain = fromHex(c.plain), cipher = fromHex(c.cipher);
    Bytes out(8);
    VemoCard5QNEUR72(plain.data(), key.data(), out.data());
    EXPECT_EQ(out, cipher) << c.key << " " << c.plain;
    VemoCard9DCV8T7P(cipher.data(), key.data(), out.data());
    EXPECT_EQ(out, plain) << c.key << " " << c.cipher;
  }
}

TEST(TeaBlockTest, WorksInPlace) {
  Bytes block = fromHex("0102030405060708");
  VemoCard5QNEUR72(block.data(), kKey.data(), block.data());
  EXPECT_EQ(block, fromHex("773dc179878a81c0"));
  VemoCard9DCV8T7P(block.data(), kKey.data(), block.data());
  EXPECT_EQ(block, fromHex("0102030405060708"));
}

// The vector loops, each variant this CPU offers (plain vector instructions everywhere;
// EOR3 where an AArch64 CPU has the SHA3 instructions, as qemu's `-cpu max` does).
class TeaBulkTest : public ::testing::TestWithParam<vemo::tea::Variant> {
 protected:
  void SetUp() override {
    if (!vemo::tea::offered(GetParam())) {
      GTEST_SKIP() << "this CPU or build does not offer the EOR3 variant (AArch64 with the SHA3 instructions)";
    }
  }
  void encrypt(const vemo::tea::Key& key, const unsigned char* in, unsigned char* out, size_t count) const {
    vemo::tea::encryptBlocks(key, in, out, count, GetParam());
  }
  void decrypt(const vemo::tea::Key& key, const unsigned char* in, unsigned char* out, size_t count) const {
    vemo::tea::decryptBlocks(key, in, out, count, GetParam());
  }
};

// The bytes of one block at a time, for counts around the groups (32 blocks and 16 on
// AArch64, 16 elsewhere) and the rest handled apart, in place and out of place.
TEST_P(TeaBulkTest, EqualsOneBlockAtATime) {
  const vemo::tea::Key key = vemo::tea::loadKey(kKey.data());
  for (size_t count : {0, 1, 3, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 100}) {
    const Bytes plain = randomBytes(count * 8, static_cast<unsigned>(count));
    Bytes expected(plain.size());
    for (size_t i = 0; i < count; ++i) VemoCard5QNEUR72(&plain[8 * i], kKey.data(), &expected[8 * i]);

    Bytes out(plain.size());
    encrypt(key, plain.data(), out.data(), count);
    EXPECT_EQ(out, expected) << count << " blocks";
    Bytes inPlace = plain;
    encrypt(key, inPlace.data(), inPlace.data(), count);
    EXPECT_EQ(inPlace, expected) << count << " blocks in place";

    decrypt(key, expected.data(), out.data(), count);
    EXPECT_EQ(out, plain) << count << " blocks";
    decrypt(key, inPlace.data(), inPlace.data(), count);
    EXPECT_EQ(inPlace, plain) << count << " blocks in place";
  }
}

// The vector loops load and store whole groups of blocks (NEON's LD4/ST4 on ARM, vector
// moves on x86): the same bytes wherever the caller's buffers start, at every byte offset
// within a vector, for input and output alike and in place.
TEST_P(TeaBulkTest, AnyByteOffset) {
  const vemo::tea::Key key = vemo::tea::loadKey(kKey.data());
  constexpr size_t kCount = 49;  // a group of 32, one of 16 and a tail block on AArch64
  const Bytes plain = randomBytes(kCount * 8, 7);
  Bytes expected(plain.size());
  for (size_t i = 0; i < kCount; ++i) VemoCard5QNEUR72(&plain[8 * i], kKey.data(), &expected[8 * i]);
  for (size_t inOffset = 0; inOffset < 16; ++inOffset) {
    const size_t outOffset = (inOffset * 7 + 3) % 16;
    Bytes in(plain.size() + 16), out(plain.size() + 16), back(plain.size() + 16);
    std::copy(plain.begin(), plain.end(), in.begin() + inOffset);
    encrypt(key, &in[inOffset], &out[outOffset], kCount);
    EXPECT_EQ(Bytes(out.begin() + outOffset, out.begin() + outOffset + plain.size()), expected)
        << "from offset " << inOffset << " to " << outOffset;
    decrypt(key, &out[outOffset], &back[inOffset], kCount);
    EXPECT_EQ(Bytes(back.begin() + inOffset, back.begin() + inOffset + plain.size()), plain)
        << "from offset " << outOffset << " to " << inOffset;
    encrypt(key, &in[inOffset], &in[inOffset], kCount);
    EXPECT_EQ(Bytes(in.begin() + inOffset, in.begin() + inOffset + plain.size()), expected)
        << "in place at offset " << inOffset;
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, TeaBulkTest,
                         ::testing::Values(vemo::tea::Variant::kPlain, vemo::tea::Variant::kThreeWayXor),
                         [](const ::testing::TestParamInfo<vemo::tea::Variant>& info) {
                           return std::string(info.param == vemo::tea::Variant::kPlain ? "Plain" : "ThreeWayXor");
                         });

// ---- Buffer encryptor --------------------------------------------------------------

std::string expectedLines(size_t blocks) {
  std::string lines = "进入加密函数\n";
  for (size_t i = 0; i < blocks; ++i) lines += "memcpy\nVemoCard5QNEUR72\nmemcpy\n";
  return lines;
}

// Every length 0-40 and a few long ones (the lines go out in batches of 1024 blocks).
TEST(TeaBufferEncryptTest, LayoutLinesAndPaddedFinalBlock) {
  std::vector<int> lengths;
  for (int n = 0; n <= 40; ++n) lengths.push_back(n);
  for (int n : {511, 512, 513, 4099, 16411}) lengths.push_back(n);
  for (int n : lengths) {
    const Bytes plain = randomBytes(static_cast<size_t>(n), static_cast<unsigned>(n) + 7);
    const size_t q = static_cast<size_t>(n) / 8, r = static_cast<size_t>(n) % 8;
    Bytes out(8 * q + 8 + 8, 0xEE);  // one guard block behind

    ::testing::internal::CaptureStdout();
    const int written = VemoCardA6DJMK4U(plain.data(), n, kKey.data(), out.data());
    const std::string lines = ::testing::internal::GetCapturedStdout();

    ASSERT_EQ(written, static_cast<int>(8 * q + 8)) << n;
    EXPECT_EQ(lines, expectedLines(q)) << n;
    for (size_t i = 0; i < q; ++i) {
      unsigned char block[8];
      VemoCard5QNEUR72(&plain[8 * i], kKey.data(), block);
      ASSERT_EQ(Bytes(block, block + 8), Bytes(&out[8 * i], &out[8 * i + 8])) << n << " block " << i;
    }
    unsigned char last[8];
    VemoCard9DCV8T7P(&out[8 * q], kKey.data(), last);
    Bytes expectedLast(8, 0);
    std::copy(plain.begin() + static_cast<long>(8 * q), plain.end(), expectedLast.begin());
    expectedLast[7] = static_cast<unsigned char>(8 - r);
    EXPECT_EQ(Bytes(last, last + 8), expectedLast) << n;
    EXPECT_EQ(Bytes(out.end() - 8, out.end()), Bytes(8, 0xEE)) << n << ": wrote past its result";
  }
}

// Null buffers would crash if touched.
TEST(TeaBufferEncryptTest, NegativeLengthWritesNothing) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(VemoCardA6DJMK4U(nullptr, -1, kKey.data(), nullptr), 0);
  EXPECT_EQ(VemoCardA6DJMK4U(nullptr, -2147483647 - 1, kKey.data(), nullptr), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(TeaBufferEncryptTest, InPlaceEqualsOutOfPlace) {
  const Bytes plain = randomBytes(300, 1);
  Bytes out(304);
  ::testing::internal::CaptureStdout();
  VemoCardA6DJMK4U(plain.data(), 300, kKey.data(), out.data());
  Bytes inPlace = plain;
  inPlace.resize(304);
  VemoCardA6DJMK4U(inPlace.data(), 300, kKey.data(), inPlace.data());
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(inPlace, out);
}

// ---- Buffer decryptor --------------------------------------------------------------

TEST(TeaBufferDecryptTest, RoundTripsAndIgnoresTrailingBytes) {
  const Bytes plain = randomBytes(37, 2);
  Bytes cipher(40);
  ::testing::internal::CaptureStdout();
  VemoCardA6DJMK4U(plain.data(), 37, kKey.data(), cipher.data());
  ::testing::internal::GetCapturedStdout();
  for (int extra = 0; extra < 8; ++extra) {
    Bytes in = cipher;
    in.resize(40 + static_cast<size_t>(extra), 0x5A);
    Bytes out(40 + 8, 0xEE);
    ASSERT_EQ(VemoCardEF8H9UJD(in.data(), static_cast<int>(in.size()), kKey.data(), out.data()), 37) << extra;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 37), plain);
    EXPECT_EQ(Bytes(out.begin() + 40, out.end()), Bytes(8, 0xEE)) << "wrote past the whole blocks";
  }
}

// The result is 8q minus the last decrypted byte read as 0-255, unchecked.
TEST(TeaBufferDecryptTest, ReturnsWholeBlocksMinusLastByte) {
  for (int last : {0, 1, 8, 9, 16, 17, 127, 128, 255}) {
    Bytes plain(16, 0x11);
    plain[15] = static_cast<unsigned char>(last);
    Bytes cipher(16), out(16);
    VemoCard5QNEUR72(&plain[0], kKey.data(), &cipher[0]);
    VemoCard5QNEUR72(&plain[8], kKey.data(), &cipher[8]);
    EXPECT_EQ(VemoCardEF8H9UJD(cipher.data(), 16, kKey.data(), out.data()), 16 - last) << last;
    EXPECT_EQ(out, plain);
  }
}

TEST(TeaBufferDecryptTest, ShortInputReadsAndWritesNothing) {
  for (int n : {-8, -1, 0, 1, 7}) {
    EXPECT_EQ(VemoCardEF8H9UJD(nullptr, n, kKey.data(), nullptr), 0) << n;
  }
}

TEST(TeaBufferDecryptTest, WritesNoLines) {
  Bytes cipher(64, 0x42), out(64);
  ::testing::internal::CaptureStdout();
  VemoCardEF8H9UJD(cipher.data(), 64, kKey.data(), out.data());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// ---- JNI routines with the built-in key ------------------------------------------------

class TeaJniTest : public JniTest {
 protected:
  const Bytes codecKey = fromHex(VEMO_TEST_CODEC_KEY);

  jbyteArray javaArray(const Bytes& bytes) const {
    jbyteArray array = env()->NewByteArray(static_cast<jsize>(bytes.size()));
    env()->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
    return array;
  }

  // A ciphertext under the built-in key of whole blocks whose last decrypted byte is `last`.
  Bytes cipherEndingIn(size_t blocks, unsigned char last) const {
    Bytes plain = randomBytes(blocks * 8, 5);
    plain.back() = last;
    Bytes cipher(plain.size());
    for (size_t i = 0; i < blocks; ++i) VemoCard5QNEUR72(&plain[8 * i], codecKey.data(), &cipher[8 * i]);
    return cipher;
  }
};

TEST_F(TeaJniTest, EncryptsWithTheConfiguredKey) {
  for (int n : {0, 5, 8, 77}) {
    const Bytes plain = randomBytes(static_cast<size_t>(n), 3);
    Bytes expected(static_cast<size_t>(n) / 8 * 8 + 8);
    ::testing::internal::CaptureStdout();
    VemoCardA6DJMK4U(plain.data(), n, codecKey.data(), expected.data());
    jbyteArray cipher = VemoCard1GH5DS8A(env(), javaArray(plain));
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(cipher, nullptr);
    EXPECT_EQ(bytesOf(cipher), expected) << n;
    jbyteArray back = VemoCard5FG86SC4(env(), cipher);
    if (n == 0) {
      EXPECT_EQ(back, nullptr) << "an empty plaintext decrypts to no bytes, hence null";
    } else {
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(bytesOf(back), plain);
    }
  }
}

TEST_F(TeaJniTest, NullArraysGiveNull) {
  EXPECT_EQ(VemoCard1GH5DS8A(env(), nullptr), nullptr);
  EXPECT_EQ(VemoCard5FG86SC4(env(), nullptr), nullptr);
}

TEST_F(TeaJniTest, DecryptRejectsLengthsThatAreNoWholeBlocks) {
  for (size_t n : {0, 1, 7, 9, 15, 17}) {
    EXPECT_EQ(VemoCard5FG86SC4(env(), javaArray(Bytes(n, 0x08))), nullptr) << n;
  }
}

// The pad count is the last decrypted byte read unsigned; n minus it bytes come back, or
// null when none remain. Nothing is read outside the decrypted bytes.
TEST_F(TeaJniTest, DecryptKeepsWhatThePadCountLeaves) {
  const struct {
    size_t blocks;
    unsigned char last;
    int expectedLength;  // 0 for null
  } cases[] = {{1, 0, 8},    {1, 1, 7},     {1, 8, 0},     {1, 9, 0},      {1, 200, 0},   {2, 9, 7},
               {2, 16, 0},   {2, 127, 0},   {32, 127, 129}, {32, 128, 128}, {32, 255, 1},  {32, 0, 256}};
  for (const auto& c : cases) {
    const Bytes cipher = cipherEndingIn(c.blocks, c.last);
    jbyteArray plain = VemoCard5FG86SC4(env(), javaArray(cipher));
    if (c.expectedLength == 0) {
      EXPECT_EQ(plain, nullptr) << c.blocks << " blocks, last byte " << int(c.last);
      continue;
    }
    ASSERT_NE(plain, nullptr) << c.blocks << " blocks, last byte " << int(c.last);
    Bytes decrypted(cipher.size());
    VemoCardEF8H9UJD(cipher.data(), static_cast<int>(cipher.size()), codecKey.data(), decrypted.data());
    decrypted.resize(static_cast<size_t>(c.expectedLength));
    EXPECT_EQ(bytesOf(plain), decrypted) << c.blocks << " blocks, last byte " << int(c.last);
  }
}

}  // namespace
