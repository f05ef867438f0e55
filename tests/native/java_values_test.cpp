#include <string>

#include "bridge/java_values.h"
#include "jvm_environment.h"

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(ToModifiedUtf8Test, KeepsWellFormedTextAndReplacesEachBadByte) {
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"ASCII", "abc", "abc"},
      {"two-byte form", "\xC3\xA9", "\xC3\xA9"},
      {"encoded U+0000", "\xC0\x80", "\xC0\x80"},
      {"three-byte form", "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
      {"surrogate halves", "\xED\xA0\xBD\xED\xB8\x80", "\xED\xA0\xBD\xED\xB8\x80"},
      {"ends at NUL", std::string("ab\0cd", 5), "ab"},
      {"stray continuation", "a\x80" "b", "a" + kReplacement + "b"},
      {"four-byte form", "\xF0\x9F\x98\x80", kReplacement + kReplacement + kReplacement + kReplacement},
      {"truncated at end", "a\xE4\xB8", "a" + kReplacement + kReplacement},
      {"overlong two-byte", "\xC1\xBF", kReplacement + kReplacement},
      {"overlong three-byte", "\xE0\x80\x80", kReplacement + kReplacement + kReplacement},
      {"lead byte before ASCII", "\xC3" "A", kReplacement + "A"},
      {"Latin-1 byte", "caf\xE9", "caf" + kReplacement},
  };
  for (const auto& c : cases) EXPECT_EQ(vemo::toModifiedUtf8(c.in), c.out) << c.name;
}

using JavaValuesTest = vemo::testing::JniTest;

TEST_F(JavaValuesTest, NewStringFromBytesNeverHandsMalformedTextToTheVm) {
  jstring text = vemo::newStringFromBytes(env(), "caf\xE9\xFF!");
  ASSERT_NE(text, nullptr);
  const jchar expected[] = {'c', 'a', 'f', 0xFFFD, 0xFFFD, '!'};
  ASSERT_EQ(env()->GetStringLength(text), 6);
  jchar units[6];
  env()->GetStringRegion(text, 0, 6, units);
  EXPECT_TRUE(std::equal(units, units + 6, expected));
}

TEST_F(JavaValuesTest, NewByteArrayRefusesNegativeLength) {
  EXPECT_EQ(vemo::newByteArray(env(), "", -1), nullptr);
  jbyteArray empty = vemo::newByteArray(env(), nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(env()->GetArrayLength(empty), 0);
}

}  // namespace
