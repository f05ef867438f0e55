#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "jvm_environment.h"
#include "vemoCpp/vemoCpp.h"

namespace {

using Bytes = std::vector<unsigned char>;
using vemo::testing::JniTest;

// ---- hexCharToValue --------------------------------------------------------------

TEST(HexCharToValueTest, ReadsDigitsOfBothCasesAndZeroesEverythingElse) {
  const struct {
    char in;
    int value;
  } cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'A', 10}, {'f', 15}, {'F', 15},
               {'g', 0}, {' ', 0}, {'\xC3', 0}, {'\0', 0}, {'/', 0}, {':', 0}};
  for (const auto& c : cases) EXPECT_EQ(hexCharToValue(c.in), c.value) << "byte " << int(c.in);
}

// ---- split -----------------------------------------------------------------------

struct SplitCase {
  const char* name;
  std::string text;
  std::string delimiter;
  bool keepEmpty;
  std::vector<std::string> pieces;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, GivesPiecesInOrder) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(split(c.text, c.delimiter, c.keepEmpty), c.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTest,
    ::testing::Values(
        SplitCase{"ThreePieces", "a#b#c", "#", false, {"a", "b", "c"}},
        SplitCase{"DropsEmptyPiecesWithoutKeepFlag", "a##b#", "#", false, {"a", "b"}},
        SplitCase{"KeepsEmptyPiecesWithKeepFlag", "a##b#", "#", true, {"a", "", "b", ""}},
        SplitCase{"LeadingDelimiterKept", "#a", "#", true, {"", "a"}},
        SplitCase{"EmptyTextWithKeepFlag", "", "#", true, {""}},
        SplitCase{"EmptyTextWithoutKeepFlag", "", "#", false, {}},
        SplitCase{"NoDelimiter", "abc", "#", false, {"abc"}},
        SplitCase{"DelimiterLongerThanText", "#", "##", false, {"#"}},
        SplitCase{"MatchesDoNotOverlap", "a###b", "##", false, {"a", "#b"}},
        SplitCase{"TwoByteDelimiterWithKeepFlag", "x::y::", "::", true, {"x", "y", ""}},
        SplitCase{"OnlyDelimiters", "###", "#", false, {}},
        SplitCase{"CaseMatters", "aXbxc", "x", false, {"aXb", "c"}},
        SplitCase{"NulBytesArePlainBytes", std::string("a\0#b", 4), "#", false, {std::string("a\0", 2), "b"}},
        SplitCase{"EmptyDelimiterGivesWholeText", "a#b", "", false, {"a#b"}},
        SplitCase{"EmptyDelimiterOnEmptyTextWithoutFlag", "", "", false, {}},
        SplitCase{"EmptyDelimiterOnEmptyTextWithFlag", "", "", true, {""}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// ---- hexStringToBytes ------------------------------------------------------------

struct SpacedHexCase {
  const char* name;
  std::string text;
  Bytes bytes;
};

class HexStringToBytesTest : public ::testing::TestWithParam<SpacedHexCase> {};

TEST_P(HexStringToBytesTest, ReadsOneBytePerToken) {
  EXPECT_EQ(hexStringToBytes(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexStringToBytesTest,
    ::testing::Values(SpacedHexCase{"MixedCase", "0A 1b FF", {0x0A, 0x1B, 0xFF}},
                      SpacedHexCase{"OneTrailingSpace", "0A 1B ", {0x0A, 0x1B}},
                      SpacedHexCase{"Empty", "", {}},
                      SpacedHexCase{"Prefix", "0x1F 7", {0x1F, 0x07}},
                      SpacedHexCase{"TabStaysInsideToken", "0A\t1B", {0x0A}},
                      SpacedHexCase{"LowEightBits", "1FF 100", {0xFF, 0x00}},
                      SpacedHexCase{"MinusWrapsModulo64Bits", "-1", {0xFF}},
                      SpacedHexCase{"RestOfTokenIgnored", "1B;", {0x1B}},
                      SpacedHexCase{"SixteenDigitsFit", "FFFFFFFFFFFFFFFE", {0xFE}},
                      SpacedHexCase{"BuiltInKeyForm", "3C 5A 0E 17 B2 6D 94 F0 2B 7E C1 58 A3 0D 46 E9",
                                    {0x3C, 0x5A, 0x0E, 0x17, 0xB2, 0x6D, 0x94, 0xF0, 0x2B, 0x7E, 0xC1, 0x58,
                                     0xA3, 0x0D, 0x46, 0xE9}}),
    [](const ::testing::TestParamInfo<SpacedHexCase>& info) { return info.param.name; });

TEST(HexStringToBytesErrorsTest, ThrowsForTextThatIsNotSpacedHex) {
  for (const char* text : {"0A  1B", " 0A", "0A  ", "zz", "0A g1", "-"}) {
    EXPECT_THROW(hexStringToBytes(text), std::invalid_argument) << '"' << text << '"';
  }
  EXPECT_THROW(hexStringToBytes("1FFFFFFFFFFFFFFFF"), std::out_of_range);
}

// ---- Functions that take a JNIEnv ------------------------------------------------

using ConversionsTest = JniTest;

TEST_F(ConversionsTest, HexStringToUnsignedCharDecodesCompactHex) {
  const struct {
    const char* text;
    Bytes bytes;
  } cases[] = {{"0a1B", {0x0A, 0x1B}}, {"zz", {0x00}}, {"", {}}, {"FFff00", {0xFF, 0xFF, 0x00}}};
  for (const auto& c : cases) {
    int count = -1;
    unsigned char* bytes = hexStringToUnsignedChar(env(), javaString(c.text), &count);
    ASSERT_NE(bytes, nullptr) << c.text;
    EXPECT_EQ(Bytes(bytes, bytes + count), c.bytes) << c.text;
    std::free(bytes);
  }
}

TEST_F(ConversionsTest, HexStringToUnsignedCharRejectsOddLengthAndNulls) {
  int count = 7;
  EXPECT_EQ(hexStringToUnsignedChar(env(), javaString("abc"), &count), nullptr);
  EXPECT_EQ(hexStringToUnsignedChar(env(), nullptr, &count), nullptr);
  EXPECT_EQ(hexStringToUnsignedChar(env(), javaString("0a"), nullptr), nullptr);
}

TEST_F(ConversionsTest, HexStringToUnsignedCharCountsEachNonAsciiByteAsDigitZero) {
  // U+00E9 is two bytes of modified UTF-8, so "é1" is three digits (odd) and "é" two.
  int count = 0;
  EXPECT_EQ(hexStringToUnsignedChar(env(), javaStringUtf16({0xE9, '1'}), &count), nullptr);
  unsigned char* bytes = hexStringToUnsignedChar(env(), javaStringUtf16({0xE9}), &count);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(Bytes(bytes, bytes + count), Bytes{0x00});
  std::free(bytes);
}

TEST_F(ConversionsTest, HexStringToJByteArray2CopiesAndFreesTheBuffer) {
  EXPECT_EQ(hexStringToJByteArray2(env(), nullptr, 3), nullptr);

  auto* buffer = static_cast<unsigned char*>(std::malloc(3));
  std::memcpy(buffer, "\x01\x02\xFF", 3);
  jbyteArray array = hexStringToJByteArray2(env(), buffer, 3);  // frees buffer (ASan checks)
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(bytesOf(array), (Bytes{0x01, 0x02, 0xFF}));

  // A negative length cannot make an array; the buffer is freed all the same.
  EXPECT_EQ(hexStringToJByteArray2(env(), static_cast<unsigned char*>(std::malloc(4)), -1), nullptr);
}

TEST_F(ConversionsTest, ByteArrayToStdStringKeepsEveryByte) {
  EXPECT_EQ(byteArrayToStdString(env(), javaBytes({0x41, 0x00, 0x42})), std::string("A\0B", 3));
  EXPECT_EQ(byteArrayToStdString(env(), javaBytes({})), "");
  EXPECT_EQ(byteArrayToStdString(env(), nullptr), "");
}

TEST_F(ConversionsTest, StringTestsFollowTheirDefinitionsOfEmptyAndBlank) {
  const struct {
    const char* name;
    jstring text;
    bool empty;
    bool blank;
  } cases[] = {
      {"null", nullptr, true, true},
      {"empty", javaString(""), true, true},
      {"one space", javaString(" "), false, true},
      {"C-locale white space", javaString(" \t\r\n\v\f"), false, true},
      {"letter between spaces", javaString(" a "), false, false},
      {"no-break spaces", javaStringUtf16({0x00A0, 0x00A0}), false, false},
      {"ideographic space", javaStringUtf16({0x3000}), false, false},
      {"U+0000", javaStringUtf16({0x0000}), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isJStringEmpty(env(), c.text), c.empty) << c.name;
    EXPECT_EQ(isJStringBlank(env(), c.text), c.blank) << c.name;
  }
}

TEST_F(ConversionsTest, StringCopiesGiveModifiedUtf8Bytes) {
  const struct {
    const char* name;
    jstring text;
    std::string bytes;
  } cases[] = {
      {"ASCII", javaString("abc"), "abc"},
      {"U+4E2D", javaStringUtf16({0x4E2D}), "\xE4\xB8\xAD"},
      {"U+0000", javaStringUtf16({0x0000}), "\xC0\x80"},
      {"surrogate pair of U+1F600", javaStringUtf16({0xD83D, 0xDE00}), "\xED\xA0\xBD\xED\xB8\x80"},
      {"empty", javaString(""), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jstring2StdStringOldWay(env(), c.text), c.bytes) << c.name;
    char* copy = convertJStringToChars(env(), c.text);
    ASSERT_NE(copy, nullptr) << c.name;
    EXPECT_EQ(std::string(copy), c.bytes) << c.name;
    std::free(copy);
  }
  EXPECT_EQ(jstring2StdStringOldWay(env(), nullptr), "");
  EXPECT_EQ(convertJStringToChars(env(), nullptr), nullptr);
}

TEST_F(ConversionsTest, HexStringToJByteArrayMakesOneElementPerToken) {
  EXPECT_EQ(bytesOf(hexStringToJByteArray(env(), "01 02")), (Bytes{1, 2}));
  jbyteArray empty = hexStringToJByteArray(env(), "");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(env()->GetArrayLength(empty), 0);
  EXPECT_EQ(hexStringToJByteArray(env(), "01  02"), nullptr);
  EXPECT_FALSE(env()->ExceptionCheck());
}

}  // namespace
