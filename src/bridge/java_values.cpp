#include "bridge/java_values.h"

#include <cctype>

#include "base/scoped_jni.h"

namespace vemo {
namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed modified UTF-8 sequence at text[i], or 0 when the byte at
// text[i] does not start one. A look-ahead past the end sees no continuation byte.
size_t wellFormedLength(std::string_view text, size_t i) {
  const auto at = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0; };
  const unsigned char lead = at(i);
  if (lead < 0x80) return 1;
  if (lead == 0xC0) return at(i + 1) == 0x80 ? 2 : 0;
  if (lead >= 0xC2 && lead <= 0xDF) return isContinuation(at(i + 1)) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char second = at(i + 1);
    const bool overlong = lead == 0xE0 && second < 0xA0;
    if (!isContinuation(second) || overlong) return 0;
    return isContinuation(at(i + 2)) ? 3 : 0;
  }
  return 0;
}

}  // namespace

SecretString toModifiedUtf8(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  SecretString result;
  result.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = wellFormedLength(bytes, i);
    if (length == 0) {
      result.append("\xEF\xBF\xBD");
      ++i;
    } else {
      result.append(bytes.substr(i, length));
      i += length;
    }
  }
  return result;
}

jstring newStringFromBytes(JNIEnv* env, std::string_view bytes) {
  return env->NewStringUTF(toModifiedUtf8(bytes).c_str());
}

jbyteArray newByteArray(JNIEnv* env, const void* data, jsize length) {
  if (length < 0) return nullptr;
  jbyteArray array = env->NewByteArray(length);
  if (array == nullptr) return nullptr;
  if (length > 0) env->SetByteArrayRegion(array, 0, length, static_cast<const jbyte*>(data));
  return array;
}

bool appendUtfBytes(JNIEnv* env, jstring text, SecretString& to) {
  if (text == nullptr) return false;
  const jsize units = env->GetStringLength(text);
  const jsize length = env->GetStringUTFLength(text);
  if (length <= 0) return length == 0;
  const size_t at = to.size();
  // GetStringUTFRegion writes the bytes and, on HotSpot, a NUL after them: the NUL that
  // follows a SecretString's bytes is room for it.
  to.resize(at + static_cast<size_t>(length));
  env->GetStringUTFRegion(text, 0, units, to.data() + at);
  return true;
}

std::optional<SecretString> utfBytes(JNIEnv* env, jstring text) {
  SecretString bytes;
  if (!appendUtfBytes(env, text, bytes)) return std::nullopt;
  return bytes;
}

bool isBlankText(std::string_view modifiedUtf8) {
  for (const char c : modifiedUtf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || !std::isspace(byte)) return false;
  }
  return true;
}

bool isBlank(JNIEnv* env, jstring text) {
  if (text == nullptr || env->GetStringLength(text) == 0) return true;
  ScopedUtfChars chars(env, text);
  if (chars.get() == nullptr) return true;
  return isBlankText(std::string_view(chars.get(), chars.size()));
}

}  // namespace vemo
