#include <vector>

#include "com_qlmx_jni_NativeUtils.h"
#include "jvm_environment.h"
#include "vemoCpp/vemoCpp.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The example of the SM4 standard (GB/T 32907-2016): key and plaintext are the same block.
const Bytes kStandardCipherBlock = {0x68, 0x1e, 0xdf, 0x34, 0xd2, 0x06, 0x96, 0x5e,
                                    0x86, 0xb3, 0xe9, 0x4f, 0x53, 0x6e, 0x42, 0x46};

// The exports with the reference SM4Util (Bouncy Castle's SM4, PKCS#7) on the class path.
class Sm4BridgeExportTest : public vemo::testing::JniTest {
 protected:
  jbyteArray standardBlock() const {
    return javaBytes({0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10});
  }
  jbyteArray zeros(int length) const { return env()->NewByteArray(length); }
  // A result of a call into Java, once no exception is pending (the VM wants that
  // checked before the next JNI call). An unexpected exception fails the test and is
  // cleared, and an empty array stands in for the result, so the run goes on.
  jbyteArray checked(jbyteArray result) const {
    if (!env()->ExceptionCheck()) return result;
    env()->ExceptionDescribe();
    env()->ExceptionClear();
    ADD_FAILURE() << "unexpected Java exception";
    return env()->NewByteArray(0);
  }
  Bytes firstBlock(jbyteArray array) const {
    Bytes bytes = bytesOf(array);
    bytes.resize(16);
    return bytes;
  }
};

TEST_F(Sm4BridgeExportTest, EcbPassesDataThenKey) {
  jbyteArray cipher = checked(doencryptECB(env(), JNI_TRUE, standardBlock(), standardBlock()));
  ASSERT_NE(cipher, nullptr);
  EXPECT_EQ(env()->GetArrayLength(cipher), 32);  // PKCS#7 adds a whole block
  EXPECT_EQ(firstBlock(cipher), kStandardCipherBlock);
  EXPECT_EQ(bytesOf(checked(doencryptECB(env(), JNI_FALSE, cipher, standardBlock()))), bytesOf(standardBlock()));
}

TEST_F(Sm4BridgeExportTest, CbcPassesDataKeyAndChainingValueInOrder) {
  // Under a zero chaining value the first CBC block is the plain block cipher's; a key
  // and chaining value passed the other way round would give another block.
  jbyteArray data = standardBlock();
  jbyteArray cipher = checked(doencrypt(env(), JNI_TRUE, data, standardBlock(), zeros(16)));
  ASSERT_NE(cipher, nullptr);
  EXPECT_EQ(firstBlock(cipher), kStandardCipherBlock);
  EXPECT_EQ(bytesOf(checked(doencrypt(env(), JNI_FALSE, cipher, standardBlock(), zeros(16)))), bytesOf(data));
}

TEST_F(Sm4BridgeExportTest, NativeDoencryptGivesWhatTheExportGives) {
  jbyteArray iv = javaBytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  jbyteArray data = javaBytes({9, 8, 7});
  jbyteArray fromNative =
      checked(Java_com_qlmx_jni_NativeUtils_doencrypt(env(), nullptr, JNI_TRUE, data, standardBlock(), iv));
  jbyteArray fromExport = checked(doencrypt(env(), JNI_TRUE, data, standardBlock(), iv));
  EXPECT_EQ(bytesOf(fromNative), bytesOf(fromExport));
}

TEST_F(Sm4BridgeExportTest, AnyNonZeroFlagEncrypts) {
  jbyteArray withTwo = checked(doencryptECB(env(), 2, standardBlock(), standardBlock()));
  jbyteArray withTrue = checked(doencryptECB(env(), JNI_TRUE, standardBlock(), standardBlock()));
  EXPECT_EQ(bytesOf(withTwo), bytesOf(withTrue));
}

TEST_F(Sm4BridgeExportTest, AnExceptionOfSm4UtilIsLeftPending) {
  EXPECT_EQ(doencryptECB(env(), JNI_TRUE, standardBlock(), zeros(3)), nullptr);
  jthrowable pending = env()->ExceptionOccurred();
  ASSERT_NE(pending, nullptr);
  env()->ExceptionClear();
  EXPECT_TRUE(env()->IsInstanceOf(pending, env()->FindClass("java/lang/IllegalArgumentException")));
}

}  // namespace
