#include "jvm_environment.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace vemo::testing {
namespace {

JavaVM* vm = nullptr;
JNIEnv* mainEnv = nullptr;

class JvmEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A run of tests that make no Java object (VEMO_TEST_WITHOUT_JVM set) starts no VM.
    if (std::getenv("VEMO_TEST_WITHOUT_JVM") != nullptr) return;
    const char* classPath = std::getenv("VEMO_TEST_CLASSPATH");
    std::string classPathOption = std::string("-Djava.class.path=") + (classPath ? classPath : ".");
    std::vector<JavaVMOption> options = {
        {const_cast<char*>("-Xcheck:jni"), nullptr},
        {const_cast<char*>(classPathOption.c_str()), nullptr},
    };
    // A 32-bit JVM's default heap is too small for the arrays of more than 1 GiB that the
    // tests of std::string's length limit make.
    if (sizeof(void*) == 4) options.push_back({const_cast<char*>("-Xmx1536m"), nullptr});
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    args.ignoreUnrecognized = JNI_FALSE;
    void* env = nullptr;
    ASSERT_EQ(JNI_CreateJavaVM(&vm, &env, &args), JNI_OK) << "cannot start the test JVM";
    mainEnv = static_cast<JNIEnv*>(env);
  }
  // The VM is left running: DestroyJavaVM from the main thread waits for every
  // non-daemon thread, and the process is about to end anyway.
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

}  // namespace

JNIEnv* jniEnv() { return mainEnv; }

void JniTest::SetUp() {
  ASSERT_NE(mainEnv, nullptr);
  ASSERT_EQ(mainEnv->PushLocalFrame(256), JNI_OK);
}

void JniTest::TearDown() {
  const bool pending = mainEnv->ExceptionCheck();
  if (pending) {
    mainEnv->ExceptionDescribe();
    mainEnv->ExceptionClear();
  }
  mainEnv->PopLocalFrame(nullptr);
  EXPECT_FALSE(pending) << "the test left a Java exception pending";
}

jstring JniTest::javaString(const char* modifiedUtf8) const { return env()->NewStringUTF(modifiedUtf8); }

jstring JniTest::javaStringUtf16(std::initializer_list<jchar> units) const {
  return env()->NewString(units.begin(), static_cast<jsize>(units.size()));
}

jbyteArray JniTest::javaBytes(std::initializer_list<int> bytes) const {
  std::vector<jbyte> values;
  for (int b : bytes) values.push_back(static_cast<jbyte>(b));
  jbyteArray array = env()->NewByteArray(static_cast<jsize>(values.size()));
  env()->SetByteArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
  return array;
}

std::vector<unsigned char> JniTest::bytesOf(jbyteArray array) const {
  std::vector<unsigned char> bytes(static_cast<size_t>(env()->GetArrayLength(array)));
  env()->GetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<jbyte*>(bytes.data()));
  return bytes;
}

std::string JniTest::textOf(jstring text) const {
  if (text == nullptr) return "<null>";
  const char* chars = env()->GetStringUTFChars(text, nullptr);
  std::string copy(chars);
  env()->ReleaseStringUTFChars(text, chars);
  return copy;
}

}  // namespace vemo::testing
