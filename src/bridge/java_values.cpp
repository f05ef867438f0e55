#include "bridge/java_values.h"

#include <cctype>

#include "base/scoped_jni.h"
#include "base/utf8.h"

namespace vemo {

jstring newStringFromBytes(JNIEnv* env, std::string_view bytes) {
  return env->NewStringUTF(utf8::toJniForm(bytes).c_str());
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
  // ART writes a supplementary character as one four-byte sequence where HotSpot writes
  // two surrogate halves (see base/utf8.h); the text is kept in the halves' form on both.
  const std::string_view added = to.view().substr(at);
  if (utf8::hasFourByteLead(added)) {
    SecretString inner = utf8::toJniForm(added);
    to.resize(at);
    to.append(inner.view());
  }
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
