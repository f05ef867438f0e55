#include <algorithm>
#include <optional>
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

// Paths travel from Java to the file system and back: what each form can say.
TEST(StandardUtf8Test, ConvertsModifiedUtf8BothWaysOrRefuses) {
  const std::string emoji = "\xF0\x9F\x98\x80";                      // U+1F600
  const std::string emojiHalves = "\xED\xA0\xBD\xED\xB8\x80";        // the same, modified UTF-8
  const std::string highestHalves = "\xED\xAF\xBF\xED\xBF\xBF";      // U+10FFFF
  const std::string lowestHalves = "\xED\xA0\x80\xED\xB0\x80";       // U+10000
  const struct {
    const char* name;
    std::string modified;
    std::optional<std::string> standard;
  } cases[] = {
      {"empty", "", ""},
      {"ASCII path", "/data/app_.dex", "/data/app_.dex"},
      {"two- and three-byte forms", "/caf\xC3\xA9/\xE4\xB8\xAD", "/caf\xC3\xA9/\xE4\xB8\xAD"},
      {"highest BMP character", "\xEF\xBF\xBF", "\xEF\xBF\xBF"},
      {"supplementary character", "/a" + emojiHalves + "b", "/a" + emoji + "b"},
      {"lowest supplementary", lowestHalves, "\xF0\x90\x80\x80"},
      {"highest supplementary", highestHalves, "\xF4\x8F\xBF\xBF"},
      {"two in a row", emojiHalves + emojiHalves, emoji + emoji},
      {"encoded U+0000", "a\xC0\x80" "b", std::nullopt},
      {"NUL byte", std::string("a\0b", 3), std::nullopt},
      {"high half alone", "a\xED\xA0\xBD" "b", std::nullopt},
      {"high half at the end", "a\xED\xA0\xBD", std::nullopt},
      {"low half alone", "a\xED\xB8\x80", std::nullopt},
      {"halves swapped", "\xED\xB8\x80\xED\xA0\xBD", std::nullopt},
      {"two high halves", "\xED\xA0\xBD\xED\xA0\xBD", std::nullopt},
      {"stray continuation", "a\x80", std::nullopt},
      {"truncated", "a\xE4\xB8", std::nullopt},
      {"overlong", "\xC1\xBF", std::nullopt},
      {"Latin-1 byte", "caf\xE9", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vemo::standardUtf8FromModified(c.modified), c.standard) << c.name;
    if (c.standard) {
      EXPECT_EQ(vemo::modifiedUtf8FromStandard(*c.standard), c.modified) << c.name;
    }
  }
}

TEST(StandardUtf8Test, TakesTheFourByteFormSomeVmsGiveAsItIs) {
  EXPECT_EQ(vemo::standardUtf8FromModified("/a\xF0\x9F\x98\x80"), "/a\xF0\x9F\x98\x80");
}

TEST(StandardUtf8Test, ModifiedFromStandardEncodesNulAndRefusesWhatIsNotUtf8) {
  EXPECT_EQ(vemo::modifiedUtf8FromStandard(std::string("a\0b", 3)), "a\xC0\x80" "b");
  for (const std::string bad : {"\xED\xA0\xBD", "\xC0\x80", "\xF4\x90\x80\x80", "\xF0\x8F\xBF\xBF", "\xF5\x80\x80\x80",
                                "\xF0\x9F\x98", "caf\xE9", "\xFF"}) {
    EXPECT_EQ(vemo::modifiedUtf8FromStandard(bad), std::nullopt) << ::testing::PrintToString(bad);
  }
}

using JavaValuesTest = vemo::testing::JniTest;

TEST_F(JavaValuesTest, APathWithASupplementaryCharacterGoesThroughTheVmAndBack) {
  const jchar units[] = {'/', 'd', 0xD83D, 0xDE00, 0x4E2D, '/', 'x'};  // "/d", U+1F600, U+4E2D, "/x"
  const jsize length = sizeof units / sizeof units[0];
  jstring path = env()->NewString(units, length);
  ASSERT_NE(path, nullptr);

  const std::optional<std::string> standard = vemo::standardUtf8FromModified(*vemo::utfBytes(env(), path));
  ASSERT_EQ(standard, "/d\xF0\x9F\x98\x80\xE4\xB8\xAD/x");

  jstring back = env()->NewStringUTF(vemo::modifiedUtf8FromStandard(*standard)->c_str());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(env()->GetStringLength(back), length);
  jchar roundTrip[length];
  env()->GetStringRegion(back, 0, length, roundTrip);
  EXPECT_TRUE(std::equal(units, units + length, roundTrip));
}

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
