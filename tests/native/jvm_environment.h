// One Java VM for the whole GoogleTest run, started with JNI_CreateJavaVM from the
// JDK's libjvm and -Xcheck:jni, so that exports taking a JNIEnv* are tested against a
// real one. The main thread is attached for the life of the process.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace vemo::testing {

// The main thread's env; valid once the global environment has been set up.
JNIEnv* jniEnv();

// Base fixture for tests that make Java objects: each test runs in its own local frame,
// so references do not pile up across tests, and a test that leaves a Java exception
// pending fails.
class JniTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  JNIEnv* env() const { return jniEnv(); }
  jstring javaString(const char* modifiedUtf8) const;
  // A Java string from UTF-16 code units, for text that modified UTF-8 literals would obscure.
  jstring javaStringUtf16(std::initializer_list<jchar> units) const;
  jbyteArray javaBytes(std::initializer_list<int> bytes) const;
  std::vector<unsigned char> bytesOf(jbyteArray array) const;
  // The string's modified UTF-8, or "<null>" for a null reference.
  std::string textOf(jstring text) const;
};

}  // namespace vemo::testing
