#include "bridge/java_values.h"

#include <cctype>

#include "base/scoped_jni.h"

namespace vemo {
namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed modified UTF-8 sequence at text[i], or 0 when the byte at
// text[i] does not start one. `text` is NUL-terminated, which stops every look-ahead.
size_t wellFormedLength(const unsigned char* text, size_t i) {
  const unsigned char lead = text[i];
  if (lead < 0x80) return 1;
  if (lead == 0xC0) return text[i + 1] == 0x80 ? 2 : 0;
  if (lead >= 0xC2 && lead <= 0xDF) return isContinuation(text[i + 1]) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char second = text[i + 1];
    const bool overlong = lead == 0xE0 && second < 0xA0;
    if (!isContinuation(second) || overlong) return 0;
    return isContinuation(text[i + 2]) ? 3 : 0;
  }
  return 0;
}

}  // namespace

std::string toModifiedUtf8(const std::string& bytes) {
  const auto* text = reinterpret_cast<const unsigned char*>(bytes.c_str());
  std::string result;
  result.reserve(bytes.size());
  for (size_t i = 0; text[i] != 0;) {
    const size_t length = wellFormedLength(text, i);
    if (length == 0) {
      result += "\xEF\xBF\xBD";
      ++i;
    } else {
      result.append(reinterpret_cast<const char*>(text + i), length);
      i += length;
    }
  }
  return result;
}

jstring newStringFromBytes(JNIEnv* env, const std::string& bytes) {
  return env->NewStringUTF(toModifiedUtf8(bytes).c_str());
}

jbyteArray newByteArray(JNIEnv* env, const void* data, jsize length) {
  if (length < 0) return nullptr;
  jbyteArray array = env->NewByteArray(length);
  if (array == nullptr) return nullptr;
  if (length > 0) env->SetByteArrayRegion(array, 0, length, static_cast<const jbyte*>(data));
  return array;
}

std::optional<std::string> utfBytes(JNIEnv* env, jstring text) {
  ScopedUtfChars chars(env, text);
  if (chars.get() == nullptr) return std::nullopt;
  return std::string(chars.get(), chars.size());
}

bool isBlank(JNIEnv* env, jstring text) {
  if (text == nullptr || env->GetStringLength(text) == 0) return true;
  ScopedUtfChars chars(env, text);
  if (chars.get() == nullptr) return true;
  for (const char* c = chars.get(); *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte >= 0x80 || !std::isspace(byte)) return false;
  }
  return true;
}

}  // namespace vemo
