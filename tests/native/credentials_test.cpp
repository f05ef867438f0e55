#include <string>

#include "com_qlmx_jni_NativeUtils.h"
#include "credentials/credential_store.h"
#include "jvm_environment.h"
#include "slots_fixture.h"
#include "vemoCpp/vemoCpp.h"

namespace {

using vemo::credentials::Slot;
namespace store = vemo::credentials;

using CredentialsTest = vemo::testing::SlotsTest;

TEST_F(CredentialsTest, ExportedGettersCopyWholeSlotsWhileNativeGettersStopAtNul) {
  const std::string withNul("id\0tail", 7);
  store::write(Slot::kAppId, withNul);
  store::write(Slot::kAppKey, std::string("\0key", 4));
  store::write(Slot::kAppSecret, withNul);

  EXPECT_EQ(getAppId(), withNul);
  EXPECT_EQ(getAppKey(), std::string("\0key", 4));
  EXPECT_EQ(getAppSecret(), withNul);
  EXPECT_EQ(textOf(Java_com_qlmx_jni_NativeUtils_getAppid(env(), nullptr)), "id");
  EXPECT_EQ(textOf(Java_com_qlmx_jni_NativeUtils_getAppKey(env(), nullptr)), "");
}

TEST_F(CredentialsTest, NativeGetterReplacesBytesThatAreNotModifiedUtf8) {
  store::write(Slot::kAppId, "a\xFF" "b");
  EXPECT_EQ(textOf(Java_com_qlmx_jni_NativeUtils_getAppid(env(), nullptr)), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(getAppId(), "a\xFF" "b");  // the slot itself keeps its bytes
}

TEST_F(CredentialsTest, UnloadEmptiesEverySlotButLeavesThemUsable) {
  store::write(Slot::kAppId, "I");
  store::write(Slot::kAppKey, "K");
  store::write(Slot::kAppSecret, "S");
  ASSERT_EQ(store::read(Slot::kBuiltInSm4Key), VEMO_TEST_SM4_KEY_TEXT);

  JNI_OnUnload(nullptr, nullptr);

  for (Slot slot : {Slot::kAppSecret, Slot::kBuiltInSm4Key, Slot::kAppId, Slot::kAppKey}) {
    EXPECT_EQ(store::read(slot), "") << static_cast<int>(slot);
  }
  EXPECT_EQ(Java_com_qlmx_jni_NativeUtils_isKey(env(), nullptr), JNI_FALSE);
  EXPECT_EQ(textOf(Java_com_qlmx_jni_NativeUtils_getAppid(env(), nullptr)), "");
  store::write(Slot::kAppId, "again");
  EXPECT_EQ(getAppId(), "again");
}

TEST_F(CredentialsTest, WriteCredentialsReplacesTheThreeAndNothingElse) {
  store::writeCredentials({"I", "K", "S"});
  EXPECT_EQ(getAppId(), "I");
  EXPECT_EQ(getAppKey(), "K");
  EXPECT_EQ(getAppSecret(), "S");
  EXPECT_EQ(store::read(Slot::kBuiltInSm4Key), VEMO_TEST_SM4_KEY_TEXT);
}

TEST(CheckFunctionTest, ReturnsZeroAndReadsNothing) {
  void (*function)(const unsigned int*, JValue*) = nullptr;
  EXPECT_EQ(checkFunction(nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(checkFunction(nullptr, "name", "()V", &function), 0);
}

}  // namespace
