#include <string>

#include "credentials/credential_store.h"
#include "jvm_environment.h"
#include "slots_fixture.h"
#include "vemoCpp/vemoCpp.h"

namespace {

using vemo::credentials::Slot;
namespace store = vemo::credentials;

// getSign with the reference MD5Util (lower-case hex MD5 of UTF-8) on the class path.
using GetSignTest = vemo::testing::SlotsTest;

TEST_F(GetSignTest, DigestsIdKeyTimestampAndTheSecretsText) {
  const struct {
    const char* name;
    std::string appId, appKey, secret, timestamp, md5;
  } cases[] = {
      {"md5 of abc", "a", "b", "", "c", "900150983cd24fb0d6963f7d28e17f72"},
      {"secret enters as its text, last", "a", "b", "63", "", "900150983cd24fb0d6963f7d28e17f72"},
      {"slot ends at its first NUL", std::string("a\0zz", 4), "b", "", "c", "900150983cd24fb0d6963f7d28e17f72"},
      // The slot's byte FF is no modified UTF-8: it enters as U+FFFD.
      {"invalid bytes become U+FFFD", "a\xFF", "b", "", "", "ff6405018d5ab2642e35fdba389b7c51"},
  };
  for (const auto& c : cases) {
    store::writeCredentials({c.appId, c.appKey, c.secret});
    jstring signature = getSign(env(), javaString(c.timestamp.c_str()));
    ASSERT_FALSE(env()->ExceptionCheck()) << c.name;
    EXPECT_EQ(textOf(signature), c.md5) << c.name;
  }
}

TEST_F(GetSignTest, NullTimestampGivesNullWithNothingPending) {
  store::writeCredentials({"a", "b", ""});
  EXPECT_EQ(getSign(env(), nullptr), nullptr);
  EXPECT_FALSE(env()->ExceptionCheck());
}

TEST_F(GetSignTest, AnExceptionOfHexToStringIsLeftPending) {
  store::writeCredentials({"a", "b", "not hex"});
  EXPECT_EQ(getSign(env(), javaString("c")), nullptr);
  jthrowable pending = env()->ExceptionOccurred();
  ASSERT_NE(pending, nullptr);
  env()->ExceptionClear();
  EXPECT_TRUE(env()->IsInstanceOf(pending, env()->FindClass("java/lang/IllegalArgumentException")));
}

}  // namespace
