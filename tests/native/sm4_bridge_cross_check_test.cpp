#include <vector>

#include "com_qlmx_jni_NativeUtils.h"
#include "credentials/credential_store.h"
#include "jvm_environment.h"
#include "vemoCpp/sm4.h"
#include "vemoCpp/vemoCpp.h"

namespace {

using Bytes = std::vector<unsigned char>;
using vemo::credentials::Slot;

// The host's SM4Util (Bouncy Castle) reached through the bridge against the library's
// own SM4 with PKCS#7 padding done here: two independent implementations, same bytes.
class Sm4BridgeCrossCheckTest : public vemo::testing::JniTest {
 protected:
  void SetUp() override {
    JniTest::SetUp();
    vemo::credentials::write(Slot::kBuiltInSm4Key, VEMO_TEST_SM4_KEY_TEXT);
  }
  jbyteArray toJava(const Bytes& bytes) const {
    jbyteArray array = env()->NewByteArray(static_cast<jsize>(bytes.size()));
    env()->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
    return array;
  }
  static Bytes message(size_t length) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i * 41 + 7);
    return bytes;
  }
  static Bytes pkcs7(Bytes bytes) {
    const size_t pad = 16 - bytes.size() % 16;
    bytes.insert(bytes.end(), pad, static_cast<unsigned char>(pad));
    return bytes;
  }
};

TEST_F(Sm4BridgeCrossCheckTest, SelfEqualsNativeEcbWithPkcs7UnderTheBuiltInKey) {
  const Bytes key = hexStringToBytes(VEMO_TEST_SM4_KEY_TEXT);
  ASSERT_EQ(key.size(), 16u);
  sm4_ctx ctx;
  sm4_setkey_enc(&ctx, key.data());
  for (size_t length : {0, 1, 15, 16, 17, 100}) {
    const Bytes padded = pkcs7(message(length));
    Bytes expected(padded.size());
    sm4_crypt_ecb(&ctx, SM4_MODE_ENCRYPT, static_cast<int>(padded.size()), padded.data(), expected.data());

    jbyteArray viaHost = Java_com_qlmx_jni_NativeUtils_doencryptSelf(env(), nullptr, JNI_TRUE, toJava(message(length)));
    ASSERT_FALSE(env()->ExceptionCheck()) << length;
    EXPECT_EQ(bytesOf(viaHost), expected) << "length " << length;
  }
}

TEST_F(Sm4BridgeCrossCheckTest, DoencryptEqualsNativeCbcWithPkcs7) {
  const Bytes key = message(16);
  const Bytes iv = {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87, 0x78, 0x69, 0x5A, 0x4B, 0x3C, 0x2D, 0x1E, 0x0F};
  sm4_ctx ctx;
  sm4_setkey_enc(&ctx, key.data());
  for (size_t length : {0, 5, 32, 47}) {
    const Bytes padded = pkcs7(message(length));
    Bytes expected(padded.size());
    Bytes chain = iv;
    sm4_crypt_cbc(&ctx, SM4_MODE_ENCRYPT, static_cast<int>(padded.size()), chain.data(), padded.data(), expected.data());

    jbyteArray viaHost = doencrypt(env(), JNI_TRUE, toJava(message(length)), toJava(key), toJava(iv));
    ASSERT_FALSE(env()->ExceptionCheck()) << length;
    EXPECT_EQ(bytesOf(viaHost), expected) << "length " << length;
  }
}

}  // namespace
