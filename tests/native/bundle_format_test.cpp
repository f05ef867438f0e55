// readBundle's answers: the credential set, or the step that refused the text with the
// number it is about, for both ways of reading a character that is not a hex digit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/hex.h"
#include "codec/codec_key.h"
#include "codec/tea_codec.h"
#include "credentials/bundle_format.h"

namespace {

using vemo::credentials::BundleReading;
using vemo::credentials::BundleRefusal;
using vemo::credentials::HexDigits;

// The bundle text of any plaintext, enciphered as makeBundle does.
std::string bundleOf(std::string_view plaintext) {
  std::vector<unsigned char> cipher(vemo::codec::paddedSize(plaintext.size()).value());
  const vemo::codec::CodecKey key;
  vemo::codec::encryptPadded(vemo::tea::loadKey(key.bytes()), reinterpret_cast<const unsigned char*>(plaintext.data()),
                             plaintext.size(), cipher.data());
  return vemo::hex::encodeCompact(cipher.data(), cipher.size());
}

BundleReading read(const std::string& text, HexDigits digits) {
  return vemo::credentials::readBundle(text.data(), text.size(), digits);
}

struct RefusalCase {
  const char* name;
  std::string text;
  HexDigits digits;
  BundleRefusal refusal;
  size_t count;
};

std::string withCharacterAt(std::string text, size_t index, char c) {
  text[index] = c;
  return text;
}

std::vector<RefusalCase> refusalCases() {
  const std::string good = bundleOf("id#key#secret");
  return {
      {"Empty", "", HexDigits::kLenient, BundleRefusal::kEmpty, 0},
      {"OddDigitCount", good.substr(1), HexDigits::kLenient, BundleRefusal::kOddDigitCount, good.size() - 1},
      {"NotHexDigitWhenStrict", withCharacterAt(good, 14, 'z'), HexDigits::kStrict, BundleRefusal::kNotHexDigit, 15},
      {"OddCountBeforeNotHex", "z", HexDigits::kStrict, BundleRefusal::kOddDigitCount, 1},
      {"NotWholeBlocks", "0011223344", HexDigits::kLenient, BundleRefusal::kNotWholeBlocks, 5},
      {"NotWholeBlocksAfterWholeOnes", good + "00", HexDigits::kStrict, BundleRefusal::kNotWholeBlocks, good.size() / 2 + 1},
      {"NothingAfterPadding", bundleOf(""), HexDigits::kLenient, BundleRefusal::kNothingAfterPadding, 0},
      {"TwoPieces", bundleOf("id#key"), HexDigits::kLenient, BundleRefusal::kTooFewPieces, 2},
      {"EmptyPiecesDropped", bundleOf("##id##key##"), HexDigits::kStrict, BundleRefusal::kTooFewPieces, 2},
      {"NoPieces", bundleOf("###"), HexDigits::kLenient, BundleRefusal::kTooFewPieces, 0},
  };
}

class BundleRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(BundleRefusalTest, SaysWhichStepRefusedAndGivesNoCredentials) {
  const BundleReading reading = read(GetParam().text, GetParam().digits);
  EXPECT_EQ(reading.refusal, GetParam().refusal);
  EXPECT_EQ(reading.count, GetParam().count);
  EXPECT_FALSE(reading.credentials.has_value());
}

INSTANTIATE_TEST_SUITE_P(Refusals, BundleRefusalTest, testing::ValuesIn(refusalCases()),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(BundleReadingTest, GivesTheFirstThreePiecesAndCountsTheOthers) {
  for (const HexDigits digits : {HexDigits::kLenient, HexDigits::kStrict}) {
    const BundleReading reading = read(bundleOf("#id#key##secret#more#most"), digits);
    ASSERT_EQ(reading.refusal, BundleRefusal::kNone);
    ASSERT_TRUE(reading.credentials.has_value());
    EXPECT_EQ(reading.credentials->appId.view(), "id");
    EXPECT_EQ(reading.credentials->appKey.view(), "key");
    EXPECT_EQ(reading.credentials->appSecret.view(), "secret");
    EXPECT_EQ(reading.ignoredPieces, 2u);
  }
}

// The library's reading takes a character that is not a hex digit as 0, so the text reads
// exactly as the same text with "0" there.
TEST(BundleReadingTest, LenientDigitsReadANonHexCharacterAsZero) {
  const std::string good = bundleOf("id#key#secret");
  for (size_t index : {size_t{0}, good.size() - 1}) {
    const BundleReading withZ = read(withCharacterAt(good, index, 'z'), HexDigits::kLenient);
    const BundleReading withZero = read(withCharacterAt(good, index, '0'), HexDigits::kLenient);
    EXPECT_NE(withZ.refusal, BundleRefusal::kNotHexDigit);
    EXPECT_EQ(withZ.refusal, withZero.refusal);
    EXPECT_EQ(withZ.count, withZero.count);
    ASSERT_EQ(withZ.credentials.has_value(), withZero.credentials.has_value());
    if (withZ.credentials) {
      EXPECT_EQ(withZ.credentials->appSecret, withZero.credentials->appSecret);
    }
  }
}

}  // namespace
