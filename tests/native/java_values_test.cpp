#include <algorithm>
#include <optional>
#include <string>

#include "base/utf8.h"
#include "bridge/java_values.h"
#include "jvm_environment.h"

namespace {

using JavaValuesTest = vemo::testing::JniTest;

TEST_F(JavaValuesTest, APathWithASupplementaryCharacterGoesThroughTheVmAndBack) {
  const jchar units[] = {'/', 'd', 0xD83D, 0xDE00, 0x4E2D, '/', 'x'};  // "/d", U+1F600, U+4E2D, "/x"
  const jsize length = sizeof units / sizeof units[0];
  jstring path = env()->NewString(units, length);
  ASSERT_NE(path, nullptr);

  const std::optional<std::string> standard = vemo::utf8::standardFromModified(*vemo::utfBytes(env(), path));
  ASSERT_EQ(standard, "/d\xF0\x9F\x98\x80\xE4\xB8\xAD/x");

  jstring back = env()->NewStringUTF(vemo::utf8::modifiedFromStandard(*standard)->c_str());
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
