// libvemoCpp.so as other native code of an app meets it: this program includes only the
// public headers and links only the built library (and, for the exports that take a
// JNIEnv*, a JVM of its own). So what crosses the library's boundary is what is tested:
// exceptions caught by the caller's own handlers (as far as two C++ runtimes allow), std::string and std::vector results
// owned and destroyed by the caller, malloc'd results given back with free, and the
// ciphers on the caller's buffers.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vemoCpp/vemoCpp.h>
// The natives' declarations, generated from NativeUtils.java as the library's are.
#include <com_qlmx_jni_NativeUtils.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "jvm_environment.h"
#include "stack_scan.h"
#include "test_bytes.h"
#include "thrown_type.h"

namespace {

using vemo::testing::Bytes;
using vemo::testing::clearStackBelowCaller;
using vemo::testing::fromHex;
using vemo::testing::JniTest;
using vemo::testing::copiesBelowCaller;
using vemo::testing::keyWordsInMemory;
using vemo::testing::nonZeroBytesBelowCaller;
using vemo::testing::kHandlersByTypeMatchAcrossRuntimes;
using vemo::testing::randomBytes;
using vemo::testing::thrownTypeName;
using vemo::testing::wordsBelowCaller;

// ---- hexStringToBytes: the exceptions of a plain export ----------------------------
//
// This program carries its own C++ runtime, as an app's native code built with the NDK's
// c++_static does: catch (...) catches what the library throws, and the exception names its
// type; a handler by type matches only where the runtime compares types by name
// (thrown_type.h says why).

struct BadSpacedHex {
  const char* text;
  const char* thrown;  // the mangled name of the exception's type
};

class HexStringToBytesThrowsTest : public ::testing::TestWithParam<BadSpacedHex> {};

TEST_P(HexStringToBytesThrowsTest, CallerCatchesItWithCatchAllAndSeesItsType) {
  const BadSpacedHex& c = GetParam();
  EXPECT_EQ(thrownTypeName([&] { hexStringToBytes(c.text); }), c.thrown) << "'" << c.text << "'";
}

TEST_P(HexStringToBytesThrowsTest, HandlerByTypeMatchesOnlyWhereTheRuntimeComparesTypeNames) {
  const BadSpacedHex& c = GetParam();
  bool caughtByType = false;
  try {
    hexStringToBytes(c.text);
  } catch (const std::exception&) {
    caughtByType = true;
  } catch (...) {
  }
  EXPECT_EQ(caughtByType, kHandlersByTypeMatchAcrossRuntimes) << "'" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P(NotSpacedHex, HexStringToBytesThrowsTest,
                         ::testing::Values(BadSpacedHex{"zz", "St16invalid_argument"},
                                           BadSpacedHex{"01  02", "St16invalid_argument"},
                                           BadSpacedHex{" 01", "St16invalid_argument"},
                                           BadSpacedHex{"FFFFFFFFFFFFFFFFFF", "St12out_of_range"}));

// After catching one, the caller's own exceptions and the library's results work as before.
TEST(HexStringToBytesTest, CallerGoesOnAfterCatchingAndOwnsTheVector) {
  EXPECT_EQ(thrownTypeName([] { hexStringToBytes("zz"); }), "St16invalid_argument");
  EXPECT_THROW(throw std::runtime_error("the caller's own"), std::runtime_error);
  std::vector<unsigned char> bytes = hexStringToBytes("0A 1b FF");
  EXPECT_EQ(bytes, (std::vector<unsigned char>{0x0A, 0x1B, 0xFF}));
  bytes.push_back(0x01);  // the caller's vector: grown and freed by the caller's allocator
  std::vector<unsigned char> moved = std::move(bytes);
  EXPECT_EQ(moved.size(), 4u);
}

// ---- Other plain conversions ---------------------------------------------------------

TEST(ConsumerConversionsTest, HexCharToValue) {
  EXPECT_EQ(hexCharToValue('a'), 10);
  EXPECT_EQ(hexCharToValue('F'), 15);
  EXPECT_EQ(hexCharToValue('g'), 0);
}

TEST(ConsumerConversionsTest, SplitGivesVectorOfStringsTheCallerOwns) {
  std::vector<std::string> pieces = split("a##b#", "#", false);
  ASSERT_EQ(pieces, (std::vector<std::string>{"a", "b"}));
  pieces[0] += std::string(100, 'x');  // beyond any small-string buffer: reallocated here
  pieces.emplace_back("c");
  EXPECT_EQ(pieces.size(), 3u);
  EXPECT_EQ(split("a##b#", "#", true), (std::vector<std::string>{"a", "", "b", ""}));
}

class ConsumerJniTest : public JniTest {};

TEST_F(ConsumerJniTest, HexStringToJByteArrayGivesNullForTextThatIsNotSpacedHex) {
  jbyteArray array = hexStringToJByteArray(env(), "01 02");
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(bytesOf(array), (Bytes{1, 2}));
  for (const char* text : {"01  02", "zz", "FFFFFFFFFFFFFFFFFF"}) {
    EXPECT_EQ(hexStringToJByteArray(env(), text), nullptr) << text;
    EXPECT_FALSE(env()->ExceptionCheck()) << text;
  }
}

TEST_F(ConsumerJniTest, MallocResultsAreFreedByTheCaller) {
  int count = -1;
  unsigned char* bytes = hexStringToUnsignedChar(env(), javaString("0a1B"), &count);
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(bytes[0], 0x0A);
  EXPECT_EQ(bytes[1], 0x1B);
  std::free(bytes);

  char* text = convertJStringToChars(env(), javaString("abc"));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "abc");
  std::free(text);
  EXPECT_EQ(convertJStringToChars(env(), nullptr), nullptr);
}

// hexStringToJByteArray2 takes over a buffer the caller took with malloc.
TEST_F(ConsumerJniTest, HexStringToJByteArray2FreesTheCallersMallocBuffer) {
  auto* buffer = static_cast<unsigned char*>(std::malloc(3));
  ASSERT_NE(buffer, nullptr);
  buffer[0] = 7, buffer[1] = 8, buffer[2] = 9;
  jbyteArray array = hexStringToJByteArray2(env(), buffer, 3);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(bytesOf(array), (Bytes{7, 8, 9}));
}

TEST_F(ConsumerJniTest, StringResultsAreTheCallers) {
  std::string bytes = byteArrayToStdString(env(), javaBytes({0x41, 0x00, 0x42}));
  EXPECT_EQ(bytes, std::string("A\0B", 3));
  bytes.append(64, 'z');
  EXPECT_EQ(bytes.size(), 67u);

  std::string text = jstring2StdStringOldWay(env(), javaStringUtf16({0x4E2D}));
  EXPECT_EQ(text, "\xE4\xB8\xAD");
  EXPECT_TRUE(jstring2StdStringOldWay(env(), nullptr).empty());
}

// Java text reaches native callers in one form on every VM: a character beyond U+FFFF as
// two three-byte surrogate halves, although ART's GetStringUTFChars writes one four-byte
// sequence (this program runs a second time under the agent that gives the JVM ART's JNI).
TEST_F(ConsumerJniTest, TextExportsGiveTheSameBytesOnEveryVm) {
  const std::string halves = "\xED\xA0\xBD\xED\xB8\x80";  // U+1F600
  jstring text = javaStringUtf16({'a', 0xD83D, 0xDE00, 0x0000, 0xD840});
  const std::string expected = "a" + halves + "\xC0\x80" "\xED\xA1\x80";
  EXPECT_EQ(jstring2StdStringOldWay(env(), text), expected);

  char* chars = convertJStringToChars(env(), text);
  ASSERT_NE(chars, nullptr);
  EXPECT_EQ(std::string(chars), expected);
  std::free(chars);

  // Each byte outside ASCII is a digit of value 0: the count shows the form.
  int count = -1;
  unsigned char* bytes = hexStringToUnsignedChar(env(), javaStringUtf16({'4', '1', 0xD83D, 0xDE00}), &count);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(bytes[0], 0x41);
  std::free(bytes);
}

// A std::string holds at most max_size() bytes: in a 32-bit process 1,073,741,823, fewer
// than the longest Java array or string. Beyond that the exports fail as they do when
// memory runs out (the header's common rules): their failure result alone, with no
// exception of the library's own pending for the next JNI call to trip over.
class LongerThanAStdStringTest : public ConsumerJniTest {
 protected:
  void SetUp() override {
    ConsumerJniTest::SetUp();
    if (std::string().max_size() >= static_cast<size_t>(INT_MAX)) {
      GTEST_SKIP() << "every Java array fits in a std::string in this process";
    }
    // The ART agent (tests/jvm/art_jni) converts a string's text in copies of its own,
    // which for a string this long do not fit beside it in a 32-bit process.
    const char* jvmOptions = std::getenv("JAVA_TOOL_OPTIONS");
    if (jvmOptions != nullptr && std::strstr(jvmOptions, "-agentpath:") != nullptr) {
      GTEST_SKIP() << "strings this long are not converted by a JVMTI agent in a 32-bit process";
    }
  }
  static jsize overLimit() { return static_cast<jsize>(std::string().max_size() + 1); }
  // How a plain export reports exhausted memory: by its result alone.
  void expectReportedAsExhaustedMemory() {
    EXPECT_FALSE(env()->ExceptionCheck()) << "a plain export raised a Java exception of its own";
    env()->ExceptionClear();
  }
};

TEST_F(LongerThanAStdStringTest, ByteArrayToStdString) {
  jbyteArray array = env()->NewByteArray(overLimit());
  ASSERT_NE(array, nullptr) << "no room in the test JVM's heap";
  EXPECT_TRUE(byteArrayToStdString(env(), array).empty());
  expectReportedAsExhaustedMemory();
}

TEST_F(LongerThanAStdStringTest, Jstring2StdStringOldWay) {
  // U+0800 takes three bytes of modified UTF-8 and two in the Java string.
  jclass stringClass = env()->FindClass("java/lang/String");
  jmethodID repeat = env()->GetMethodID(stringClass, "repeat", "(I)Ljava/lang/String;");
  const jsize characters = overLimit() / 3 + 1;
  auto text = static_cast<jstring>(env()->CallObjectMethod(javaStringUtf16({0x0800}), repeat, characters));
  ASSERT_FALSE(env()->ExceptionCheck()) << "no room in the test JVM's heap";
  EXPECT_TRUE(jstring2StdStringOldWay(env(), text).empty());
  expectReportedAsExhaustedMemory();
}

TEST_F(ConsumerJniTest, StringTests) {
  EXPECT_TRUE(isJStringEmpty(env(), javaString("")));
  EXPECT_FALSE(isJStringEmpty(env(), javaString(" ")));
  EXPECT_TRUE(isJStringBlank(env(), javaString(" \t\r\n")));
  EXPECT_FALSE(isJStringBlank(env(), javaString(" a ")));
}

// ---- Module loader -------------------------------------------------------------------

// A context whose assets hold no module: nothing is written, nothing is thrown.
TEST_F(ConsumerJniTest, LoadDexWithoutTheModuleChangesNothing) {
  char dataDir[] = "/tmp/vemo-consumer-XXXXXX";
  ASSERT_NE(mkdtemp(dataDir), nullptr);
  jclass assetsClass = env()->FindClass("android/content/res/AssetManager");
  jclass contextClass = env()->FindClass("android/content/DesktopContext");
  jclass fileClass = env()->FindClass("java/io/File");
  ASSERT_TRUE(assetsClass && contextClass && fileClass);
  jobject assets = env()->NewObject(assetsClass, env()->GetMethodID(assetsClass, "<init>", "(Ljava/lang/String;)V"),
                                    javaString(dataDir));
  jobject dir = env()->NewObject(fileClass, env()->GetMethodID(fileClass, "<init>", "(Ljava/lang/String;)V"),
                                 javaString(dataDir));
  jobject context = env()->NewObject(
      contextClass,
      env()->GetMethodID(contextClass, "<init>",
                         "(Ljava/io/File;Landroid/content/res/AssetManager;Ljava/lang/ClassLoader;Ljava/lang/String;)V"),
      dir, assets, nullptr, javaString("/nowhere.apk"));
  ASSERT_NE(context, nullptr);

  loadDex(env(), nullptr, context, "real_encode.qlmx", "/real_encode.dex");
  loadDex(env(), nullptr, nullptr, "real_encode.qlmx", "/real_encode.dex");

  EXPECT_FALSE(env()->ExceptionCheck());
  const std::string moduleFile = std::string(dataDir) + "/app_.dex/real_encode.dex";
  EXPECT_NE(access(moduleFile.c_str(), F_OK), 0);
  std::string clean = "rm -rf '" + std::string(dataDir) + "'";
  EXPECT_EQ(std::system(clean.c_str()), 0);
}

// ---- Credentials, signature, unload ------------------------------------------------

jstring callMd5Util(JNIEnv* env, const char* method, jstring argument) {
  jclass md5Util = env->FindClass("com/qlmx/encryption/md5/MD5Util");
  if (md5Util == nullptr) return nullptr;
  jmethodID id = env->GetStaticMethodID(md5Util, method, "(Ljava/lang/String;)Ljava/lang/String;");
  if (id == nullptr) return nullptr;
  auto* result = static_cast<jstring>(env->CallStaticObjectMethod(md5Util, id, argument));
  return env->ExceptionCheck() ? nullptr : result;
}

TEST_F(ConsumerJniTest, GettersGiveCopiesAndGetSignSignsThemUntilUnload) {
  Java_com_qlmx_jni_NativeUtils_setAppid(env(), nullptr, javaString("id-1"));
  Java_com_qlmx_jni_NativeUtils_setAppKey(env(), nullptr, javaString("key-2"));
  Java_com_qlmx_jni_NativeUtils_setKey(env(), nullptr, javaString("41 62"), nullptr);

  std::string id = getAppId();
  EXPECT_EQ(id, "id-1");
  id.assign(200, 'x');  // the caller's copy
  EXPECT_EQ(getAppId(), "id-1");
  EXPECT_EQ(getAppKey(), "key-2");
  EXPECT_EQ(getAppSecret(), "41 62");

  // A caller of an export that calls Java checks for an exception before its next JNI call.
  jstring expected = callMd5Util(env(), "stringMD5", javaString("id-1key-2T-1Ab"));
  ASSERT_NE(expected, nullptr);
  jstring signature = getSign(env(), javaString("T-1"));
  ASSERT_FALSE(env()->ExceptionCheck());
  EXPECT_EQ(textOf(signature), textOf(expected));
  EXPECT_EQ(getSign(env(), nullptr), nullptr);

  JNI_OnUnload(nullptr, nullptr);
  EXPECT_EQ(getAppId(), "");
  EXPECT_EQ(getAppKey(), "");
  EXPECT_EQ(getAppSecret(), "");
  EXPECT_FALSE(env()->ExceptionCheck());
}

TEST(CheckFunctionTest, ReturnsZero) { EXPECT_EQ(checkFunction(nullptr, nullptr, nullptr, nullptr), 0); }

// ---- SM4 through the host's SM4Util --------------------------------------------------

TEST_F(ConsumerJniTest, SM4BridgeRoundTripsAndMatchesTheLibrarysOwnSm4) {
  const Bytes key = fromHex("0123456789abcdeffedcba9876543210");
  const Bytes plain = fromHex("0123456789abcdeffedcba9876543210");
  jbyteArray javaKey = javaBytes({0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                  0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10});
  jbyteArray javaPlain = javaKey;  // the standard's example encrypts the key under itself
  jbyteArray iv = javaBytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

  jbyteArray ecb = doencryptECB(env(), JNI_TRUE, javaPlain, javaKey);
  ASSERT_FALSE(env()->ExceptionCheck());
  ASSERT_NE(ecb, nullptr);
  sm4_ctx ctx;
  sm4_setkey_enc(&ctx, key.data());
  Bytes block(16);
  sm4_crypt_ecb(&ctx, SM4_MODE_ENCRYPT, 16, plain.data(), block.data());
  const Bytes ecbBytes = bytesOf(ecb);
  ASSERT_EQ(ecbBytes.size(), 32u);  // PKCS#7 adds a whole block
  EXPECT_EQ(Bytes(ecbBytes.begin(), ecbBytes.begin() + 16), block);
  jbyteArray ecbBack = doencryptECB(env(), JNI_FALSE, ecb, javaKey);
  ASSERT_FALSE(env()->ExceptionCheck());
  EXPECT_EQ(bytesOf(ecbBack), plain);

  jbyteArray cbc = doencrypt(env(), JNI_TRUE, javaPlain, javaKey, iv);
  ASSERT_FALSE(env()->ExceptionCheck());
  ASSERT_NE(cbc, nullptr);
  const Bytes cbcBytes = bytesOf(cbc);
  EXPECT_EQ(Bytes(cbcBytes.begin(), cbcBytes.begin() + 16), block);  // a zero IV: the same first block
  jbyteArray cbcBack = doencrypt(env(), JNI_FALSE, cbc, javaKey, iv);
  ASSERT_FALSE(env()->ExceptionCheck());
  EXPECT_EQ(bytesOf(cbcBack), plain);
}

// ---- TEA codec on the caller's buffers -----------------------------------------------

const Bytes kTeaKey = fromHex("0123456712345678234567893456789a");

TEST(ConsumerTeaTest, BlockTransformsInPlaceAndOutOfPlace) {
  const Bytes plain = fromHex("0102030405060708");
  Bytes out(8);
  VemoCard5QNEUR72(plain.data(), kTeaKey.data(), out.data());
  EXPECT_EQ(out, fromHex("773dc179878a81c0"));
  Bytes block = plain;
  VemoCard5QNEUR72(block.data(), kTeaKey.data(), block.data());
  EXPECT_EQ(block, out);
  VemoCard9DCV8T7P(block.data(), kTeaKey.data(), block.data());
  EXPECT_EQ(block, plain);
}

TEST(ConsumerTeaTest, BufferRoutinesInPlaceAndOutOfPlace) {
  for (int n : {0, 7, 8, 13, 100}) {
    const Bytes plain = randomBytes(static_cast<size_t>(n), static_cast<unsigned>(n));
    const int size = n / 8 * 8 + 8;
    Bytes out(static_cast<size_t>(size));
    ASSERT_EQ(VemoCardA6DJMK4U(plain.data(), n, kTeaKey.data(), out.data()), size);
    Bytes inPlace = plain;
    inPlace.resize(static_cast<size_t>(size));
    ASSERT_EQ(VemoCardA6DJMK4U(inPlace.data(), n, kTeaKey.data(), inPlace.data()), size);
    EXPECT_EQ(inPlace, out) << n;

    Bytes back(static_cast<size_t>(size));
    EXPECT_EQ(VemoCardEF8H9UJD(out.data(), size, kTeaKey.data(), back.data()), n);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + n), plain) << n;
    EXPECT_EQ(VemoCardEF8H9UJD(inPlace.data(), size, kTeaKey.data(), inPlace.data()), n);
    EXPECT_EQ(Bytes(inPlace.begin(), inPlace.begin() + n), plain) << n;
  }
}

// ---- Nothing secret left in the stack below the caller --------------------------------
//
// After each call of a cipher export on the caller's buffers, the stack below the caller
// holds no stretch of the plaintext (16 bytes or more) or of the key (8 or more), and none
// of the key's words or of SM4's round keys alone, each as the processor holds a 32-bit
// word. The patterns are made before the call, so that nothing runs between the call and
// the scans. Lengths below every path's group of blocks and beyond it, so that the buffers
// for a partial group are used too; the SM4 steps run once per path (ctest
// consumer_sm4_path_*, which sets VEMO_SM4_PATH).

struct SecretInputs {
  Bytes plain = randomBytes(17 * 16, 18);  // 17 blocks: a whole group and more on every path
  Bytes key = randomBytes(16, 19);
  Bytes iv = randomBytes(16, 20);
  Bytes keyWords = keyWordsInMemory(key);
  Bytes roundKeyWords;  // SM4's round keys of `key`, as 32-bit words in memory
  Bytes out = Bytes(17 * 16 + 8);
  sm4_ctx encrypt{}, decrypt{};
  SecretInputs() {
    sm4_setkey_enc(&encrypt, key.data());
    sm4_setkey_dec(&decrypt, key.data());
    for (unsigned long roundKey : encrypt.round_keys) {
      const auto word = static_cast<uint32_t>(roundKey);
      const auto* bytes = reinterpret_cast<const unsigned char*>(&word);
      roundKeyWords.insert(roundKeyWords.end(), bytes, bytes + 4);
    }
  }
};

struct SecretStep {
  const char* name;
  // Calls the export over `bytes` bytes of the inputs.
  void (*run)(SecretInputs& in, int bytes);
};

class SecretsOnTheStackTest : public ::testing::TestWithParam<SecretStep> {};

TEST_P(SecretsOnTheStackTest, NoStretchOfPlaintextOrKeyAndNoKeyWordStaysBelowTheCaller) {
  for (int bytes : {16, 3 * 16, 17 * 16}) {
    SecretInputs in;
    clearStackBelowCaller();
    GetParam().run(in, bytes);
    // Whatever the call wrote below its own frame and left there: nothing, if the scope's
    // stretch covers all of the work's frames.
    const size_t leftBytes = nonZeroBytesBelowCaller();
    const int plaintextCopies = copiesBelowCaller(in.plain);
    const int keyCopies = copiesBelowCaller(in.key, 8);
    const int keyWords = wordsBelowCaller(in.keyWords);
    const int roundKeyWords = wordsBelowCaller(in.roundKeyWords);
    EXPECT_EQ(plaintextCopies, 0) << bytes << " bytes";
    EXPECT_EQ(keyCopies, 0) << bytes << " bytes";
    EXPECT_EQ(keyWords, 0) << bytes << " bytes";
    EXPECT_EQ(roundKeyWords, 0) << bytes << " bytes";
    EXPECT_EQ(leftBytes, 0u) << bytes << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(
    TeaRoutines, SecretsOnTheStackTest,
    ::testing::Values(
        SecretStep{"encryptBlock",
                   [](SecretInputs& in, int) { VemoCard5QNEUR72(in.plain.data(), in.key.data(), in.out.data()); }},
        SecretStep{"decryptBlock",
                   [](SecretInputs& in, int) { VemoCard9DCV8T7P(in.plain.data(), in.key.data(), in.out.data()); }},
        SecretStep{"encrypt",
                   [](SecretInputs& in, int bytes) {
                     VemoCardA6DJMK4U(in.plain.data(), bytes - 1, in.key.data(), in.out.data());
                   }},
        SecretStep{"decrypt", [](SecretInputs& in, int bytes) {
                     VemoCardEF8H9UJD(in.plain.data(), bytes, in.key.data(), in.out.data());
                   }}),
    [](const ::testing::TestParamInfo<SecretStep>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Sm4, SecretsOnTheStackTest,
    ::testing::Values(
        SecretStep{"setkeyEnc", [](SecretInputs& in, int) { sm4_setkey_enc(&in.encrypt, in.key.data()); }},
        SecretStep{"setkeyDec", [](SecretInputs& in, int) { sm4_setkey_dec(&in.decrypt, in.key.data()); }},
        SecretStep{"ecbEncrypt",
                   [](SecretInputs& in, int bytes) {
                     sm4_crypt_ecb(&in.encrypt, SM4_MODE_ENCRYPT, bytes, in.plain.data(), in.out.data());
                   }},
        SecretStep{"ecbDecrypt",
                   [](SecretInputs& in, int bytes) {
                     sm4_crypt_ecb(&in.decrypt, SM4_MODE_DECRYPT, bytes, in.plain.data(), in.out.data());
                   }},
        SecretStep{"cbcEncrypt",
                   [](SecretInputs& in, int bytes) {
                     sm4_crypt_cbc(&in.encrypt, SM4_MODE_ENCRYPT, bytes, in.iv.data(), in.plain.data(), in.out.data());
                   }},
        SecretStep{"cbcDecrypt", [](SecretInputs& in, int bytes) {
                     sm4_crypt_cbc(&in.decrypt, SM4_MODE_DECRYPT, bytes, in.iv.data(), in.plain.data(), in.out.data());
                   }}),
    [](const ::testing::TestParamInfo<SecretStep>& info) { return std::string(info.param.name); });

// The exports that take a JNIEnv*, each called once after the Java values it needs are
// made: the stack below the caller then holds no stretch of the credential text (appId and
// appKey), of a key as bytes (8 or more) or as its hex text (also appSecret), and none of
// the codec key's words.

const char kSecretText[] = "consumer-secret-0123456789abcdef-XYZ";
const char kKeyHex[] = "8e1f2a3b4c5d6e7f8091a2b3c4d5e6f7";
const char kKeySpacedHex[] = "8e 1f 2a 3b 4c 5d 6e 7f 80 91 a2 b3 c4 d5 e6 f7";

struct JniValues {
  jstring secret, keyHex, timestamp;
  jbyteArray key, data, iv;
  // A credential bundle (kSecretText twice, then kKeyHex, under the built-in codec key) as
  // buildEncodeKey takes it, and its ciphertext's bytes as DecodeTea takes them.
  jstring bundle;
  jbyteArray bundleCipher;
};

// The codec's ciphertext of `plain` under `codecKey`, by the buffer routine.
Bytes codecCipherOf(const std::string& plain, const Bytes& codecKey) {
  const int n = static_cast<int>(plain.size());
  Bytes cipher(static_cast<size_t>(n / 8 * 8 + 8));
  VemoCardA6DJMK4U(reinterpret_cast<const unsigned char*>(plain.data()), n, codecKey.data(), cipher.data());
  return cipher;
}

std::string hexText(const Bytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

struct JniSecretStep {
  const char* name;
  void (*run)(JNIEnv* env, const JniValues& values);
};

class JniSecretsOnTheStackTest : public ConsumerJniTest, public ::testing::WithParamInterface<JniSecretStep> {};

TEST_P(JniSecretsOnTheStackTest, NoStretchOfACredentialOrKeyAndNoCodecKeyWordStaysBelowTheCaller) {
  const Bytes secret(kSecretText, kSecretText + sizeof kSecretText - 1);
  const Bytes keyHex(kKeyHex, kKeyHex + sizeof kKeyHex - 1);
  const Bytes key = fromHex(kKeyHex);
  const Bytes codecKey = fromHex(VEMO_TEST_CODEC_KEY);
  const Bytes codecKeyWords = keyWordsInMemory(codecKey);
  Java_com_qlmx_jni_NativeUtils_setAppid(env(), nullptr, javaString(kSecretText));
  Java_com_qlmx_jni_NativeUtils_setAppKey(env(), nullptr, javaString(kSecretText));
  // The host's MD5Util reads appSecret as hex.
  Java_com_qlmx_jni_NativeUtils_setKey(env(), nullptr, javaString(kKeyHex), nullptr);
  jbyteArray javaKey = env()->NewByteArray(16);
  env()->SetByteArrayRegion(javaKey, 0, 16, reinterpret_cast<const jbyte*>(key.data()));
  const Bytes bundleCipher =
      codecCipherOf(std::string(kSecretText) + "#" + kSecretText + "#" + kKeyHex, codecKey);
  jbyteArray javaBundleCipher = env()->NewByteArray(static_cast<jsize>(bundleCipher.size()));
  env()->SetByteArrayRegion(javaBundleCipher, 0, static_cast<jsize>(bundleCipher.size()),
                            reinterpret_cast<const jbyte*>(bundleCipher.data()));
  const JniValues values{javaString(kSecretText),
                         javaString(kKeyHex),
                         javaString("T-1"),
                         javaKey,
                         javaBytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}),
                         javaBytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                         javaString(hexText(bundleCipher).c_str()),
                         javaBundleCipher};
  ASSERT_FALSE(env()->ExceptionCheck());

  clearStackBelowCaller();
  GetParam().run(env(), values);
  const int secretCopies = copiesBelowCaller(secret);
  const int keyHexCopies = copiesBelowCaller(keyHex);
  const int keyCopies = copiesBelowCaller(key, 8);
  const int codecKeyCopies = copiesBelowCaller(codecKey, 8);
  const int codecKeyWordCopies = wordsBelowCaller(codecKeyWords);
  EXPECT_FALSE(env()->ExceptionCheck());
  EXPECT_EQ(secretCopies, 0);
  EXPECT_EQ(keyHexCopies, 0);
  EXPECT_EQ(keyCopies, 0);
  EXPECT_EQ(codecKeyCopies, 0);
  EXPECT_EQ(codecKeyWordCopies, 0);
  JNI_OnUnload(nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Exports, JniSecretsOnTheStackTest,
    ::testing::Values(
        JniSecretStep{"getSign", [](JNIEnv* env, const JniValues& v) { getSign(env, v.timestamp); }},
        JniSecretStep{"getAppSecret", [](JNIEnv*, const JniValues&) { getAppSecret(); }},
        JniSecretStep{"doencrypt",
                      [](JNIEnv* env, const JniValues& v) { doencrypt(env, JNI_TRUE, v.data, v.key, v.iv); }},
        JniSecretStep{"doencryptECB",
                      [](JNIEnv* env, const JniValues& v) { doencryptECB(env, JNI_TRUE, v.data, v.key); }},
        JniSecretStep{"hexStringToUnsignedChar",
                      [](JNIEnv* env, const JniValues& v) {
                        int count = 0;
                        unsigned char* bytes = hexStringToUnsignedChar(env, v.keyHex, &count);
                        if (bytes != nullptr) std::memset(bytes, 0, static_cast<size_t>(count));
                        std::free(bytes);
                      }},
        JniSecretStep{"convertJStringToChars",
                      [](JNIEnv* env, const JniValues& v) {
                        char* text = convertJStringToChars(env, v.secret);
                        if (text != nullptr) std::memset(text, 0, std::strlen(text));
                        std::free(text);
                      }},
        JniSecretStep{"jstring2StdStringOldWay",
                      [](JNIEnv* env, const JniValues& v) { jstring2StdStringOldWay(env, v.secret); }},
        JniSecretStep{"isJStringBlank", [](JNIEnv* env, const JniValues& v) { isJStringBlank(env, v.secret); }},
        JniSecretStep{"byteArrayToStdString",
                      [](JNIEnv* env, const JniValues& v) { byteArrayToStdString(env, v.key); }},
        JniSecretStep{"hexStringToJByteArray",
                      [](JNIEnv* env, const JniValues&) { hexStringToJByteArray(env, kKeySpacedHex); }},
        JniSecretStep{"hexStringToBytes", [](JNIEnv*, const JniValues&) { hexStringToBytes(kKeySpacedHex); }},
        JniSecretStep{"split", [](JNIEnv*, const JniValues&) { split(kSecretText, "#", false); }},
        JniSecretStep{"VemoCard1GH5DS8A", [](JNIEnv* env, const JniValues& v) { VemoCard1GH5DS8A(env, v.data); }},
        JniSecretStep{"VemoCard5FG86SC4",
                      [](JNIEnv* env, const JniValues& v) { VemoCard5FG86SC4(env, VemoCard1GH5DS8A(env, v.data)); }}),
    [](const ::testing::TestParamInfo<JniSecretStep>& info) { return std::string(info.param.name); });

// The natives that hold the codec key or a caller's key, called from this native frame as
// the VM calls them: buildEncodeKey reads the bundle under the codec key, whose words the
// cipher holds in the processor's order.
INSTANTIATE_TEST_SUITE_P(
    Natives, JniSecretsOnTheStackTest,
    ::testing::Values(
        JniSecretStep{"buildEncodeKey",
                      [](JNIEnv* env, const JniValues& v) {
                        EXPECT_TRUE(Java_com_qlmx_jni_NativeUtils_buildEncodeKey(env, nullptr, v.bundle));
                      }},
        JniSecretStep{"DecodeTea",
                      [](JNIEnv* env, const JniValues& v) {
                        Java_com_qlmx_jni_NativeUtils_DecodeTea(env, nullptr, v.bundleCipher);
                      }},
        JniSecretStep{"EncodeTea",
                      [](JNIEnv* env, const JniValues& v) {
                        Java_com_qlmx_jni_NativeUtils_EncodeTea(env, nullptr, v.data);
                      }},
        JniSecretStep{"doencrypt", [](JNIEnv* env, const JniValues& v) {
                        Java_com_qlmx_jni_NativeUtils_doencrypt(env, nullptr, JNI_TRUE, v.data, v.key, v.iv);
                      }}),
    [](const ::testing::TestParamInfo<JniSecretStep>& info) { return std::string(info.param.name); });

// A buffer that hexStringToJByteArray2 takes over goes back to the allocator wiped: the next
// block of its size that glibc's allocator hands out is that very block (its per-thread
// cache gives the last one freed first), and beyond the allocator's own first 16 bytes
// (the cache's links) it holds nothing of the key.
TEST_F(ConsumerJniTest, HexStringToJByteArray2WipesTheBufferItFrees) {
  constexpr size_t kSize = 64;
  auto* buffer = static_cast<unsigned char*>(std::malloc(kSize));
  ASSERT_NE(buffer, nullptr);
  std::memset(buffer, 0x5A, kSize);
  jbyteArray array = hexStringToJByteArray2(env(), buffer, static_cast<int>(kSize));
  ASSERT_NE(array, nullptr);
  auto* again = static_cast<unsigned char*>(std::malloc(kSize));
  ASSERT_NE(again, nullptr);
  const bool sameBlock = again == buffer;
  const Bytes rest(again + 16, again + kSize);
  std::free(again);
  if (!sameBlock) GTEST_SKIP() << "the allocator did not hand out the freed block again";
  EXPECT_EQ(rest, Bytes(kSize - 16, 0));
}

// Standard output captured while `call` runs: what the progress lines of the encryptor
// gave, if any.
template <typename Call>
std::string standardOutputOf(Call&& call) {
  std::fflush(stdout);
  char path[] = "/tmp/vemo-consumer-stdout-XXXXXX";
  const int file = mkstemp(path);
  const int saved = dup(STDOUT_FILENO);
  dup2(file, STDOUT_FILENO);
  call();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text;
  char buffer[256];
  lseek(file, 0, SEEK_SET);
  for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(file);
  unlink(path);
  return text;
}

// A length whose ciphertext length no int can count is refused at once: 0, nothing
// printed, nothing written, and nothing read (the input is memory that cannot be read,
// which would end the process at the first byte).
TEST(ConsumerTeaTest, EncryptorRefusesLengthsBeyondIntBeforeReadingAnything) {
  const long page = sysconf(_SC_PAGESIZE);
  void* unreadable = mmap(nullptr, static_cast<size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(unreadable, MAP_FAILED);
  for (int n : {INT_MAX / 8 * 8, INT_MAX - 1, INT_MAX, -1}) {
    Bytes out(16, 0xA5);
    int result = -1;
    const std::string printed = standardOutputOf([&] {
      result = VemoCardA6DJMK4U(static_cast<const unsigned char*>(unreadable), n, kTeaKey.data(), out.data());
    });
    EXPECT_EQ(result, 0) << n;
    EXPECT_EQ(printed, "") << n;
    EXPECT_EQ(out, Bytes(16, 0xA5)) << n;
  }
  munmap(unreadable, static_cast<size_t>(page));
}

// The JNI routines under the built-in key give the buffer routine's bytes under it.
TEST_F(ConsumerJniTest, JniRoutinesUseTheBuiltInKey) {
  const Bytes codecKey = fromHex(VEMO_TEST_CODEC_KEY);
  jbyteArray plain = javaBytes({1, 2, 3, 4, 5, 6, 7, 8, 9});
  jbyteArray cipher = VemoCard1GH5DS8A(env(), plain);
  ASSERT_NE(cipher, nullptr);
  Bytes expected(16);
  const Bytes plainBytes = bytesOf(plain);
  VemoCardA6DJMK4U(plainBytes.data(), 9, codecKey.data(), expected.data());
  EXPECT_EQ(bytesOf(cipher), expected);
  EXPECT_EQ(bytesOf(VemoCard5FG86SC4(env(), cipher)), plainBytes);
  EXPECT_EQ(VemoCard1GH5DS8A(env(), nullptr), nullptr);
}

}  // namespace
