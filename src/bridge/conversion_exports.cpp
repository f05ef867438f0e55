// The exported conversions between Java strings, Java byte arrays, hex text and byte
// strings: thin entries over the rules of base/hex.h, base/split.h and java_values.h.
// Nothing here keeps state or logs.
//
// What they convert may be a secret (a key's hex, a credential), so each runs its work in
// a secret scope (base/secret_scope.h), text comes from Java through utfBytes (never
// GetStringUTFChars, whose buffer the VM frees unwiped: java_values.h), and the buffer that
// hexStringToJByteArray2 takes over is wiped before it is freed. hexCharToValue and
// isJStringEmpty hold nothing of a text but one character or its length.
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/hex.h"
#include "base/secret_scope.h"
#include "base/split.h"
#include "bridge/boundary.h"
#include "bridge/java_values.h"
#include "vemoCpp/vemoCpp.h"

using vemo::secretWork;

int hexCharToValue(char c) {
  const int value = vemo::hex::digitValue(static_cast<unsigned char>(c));
  return value < 0 ? 0 : value;
}

unsigned char* hexStringToUnsignedChar(JNIEnv* env, jstring text, int* count) {
  return vemo::exportEntry(nullptr, [&] {
    return secretWork([&]() -> unsigned char* {
      if (count == nullptr) return nullptr;
      // The same digits from either VM's form of the text (java_values.h).
      const std::optional<vemo::SecretString> digits = vemo::utfBytes(env, text);
      if (!digits) return nullptr;
      const size_t length = digits->size();
      if (length % 2 != 0) return nullptr;

      const size_t byteCount = length / 2;
      // At least one byte, so that an empty text still yields a buffer and not the null
      // that reports a failure.
      auto* bytes = static_cast<unsigned char*>(std::malloc(byteCount == 0 ? 1 : byteCount));
      if (bytes == nullptr) return nullptr;
      vemo::hex::decodeCompact(digits->c_str(), byteCount, bytes);
      *count = static_cast<int>(byteCount);
      return bytes;
    });
  });
}

jbyteArray hexStringToJByteArray2(JNIEnv* env, unsigned char* buffer, int length) {
  return vemo::exportEntry(nullptr, [&] {
    return secretWork([&]() -> jbyteArray {
      if (buffer == nullptr) return nullptr;
      jbyteArray array = vemo::newByteArray(env, buffer, length);
      if (length > 0) vemo::wipe(buffer, static_cast<size_t>(length));
      std::free(buffer);
      return array;
    });
  });
}

std::string byteArrayToStdString(JNIEnv* env, jbyteArray array) {
  return vemo::exportEntry({}, [&] {
    return secretWork([&]() -> std::string {
      if (array == nullptr) return {};
      const jsize length = env->GetArrayLength(array);
      if (length <= 0) return {};
      std::string bytes(static_cast<size_t>(length), '\0');
      env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
      return bytes;
    });
  });
}

std::vector<std::string> split(const std::string& text, const std::string& delimiter, bool keepEmpty) {
  return secretWork(vemo::splitText, text, delimiter, keepEmpty);
}

bool isJStringEmpty(JNIEnv* env, jstring text) {
  return vemo::exportEntry(true, [&] { return text == nullptr || env->GetStringLength(text) == 0; });
}

bool isJStringBlank(JNIEnv* env, jstring text) {
  return vemo::exportEntry(true, [&] { return secretWork(vemo::isBlank, env, text); });
}

std::string jstring2StdStringOldWay(JNIEnv* env, jstring text) {
  return vemo::exportEntry({}, [&] {
    return secretWork([&] {
      const std::optional<vemo::SecretString> bytes = vemo::utfBytes(env, text);
      return bytes ? std::string(bytes->view()) : std::string();
    });
  });
}

char* convertJStringToChars(JNIEnv* env, jstring text) {
  return vemo::exportEntry(nullptr, [&] {
    return secretWork([&]() -> char* {
      // The same text from either VM's form (java_values.h).
      const std::optional<vemo::SecretString> chars = vemo::utfBytes(env, text);
      return chars ? strdup(chars->c_str()) : nullptr;
    });
  });
}

// The caller's copy of the bytes is a plain vector, as the export promises. What the
// parse throws for text that is not spaced hex reaches the caller.
std::vector<unsigned char> hexStringToBytes(const std::string& text) {
  return secretWork([&] {
    const vemo::SecretBytes bytes = vemo::hex::parseSpaced(text);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
  });
}

jbyteArray hexStringToJByteArray(JNIEnv* env, const std::string& text) {
  return vemo::exportEntry(nullptr, [&] {
    return secretWork([&] {
      const vemo::SecretBytes bytes = vemo::hex::parseSpaced(text);
      return vemo::newByteArray(env, bytes.data(), static_cast<jsize>(bytes.size()));
    });
  });
}
