#include "bridge/java_values.h"

#include <algorithm>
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

// Read as UTF-16 through a fixed buffer: GetStringRegion cannot fail for a region inside
// the string, so the answer never rests on a read that failed (GetStringUTFChars may give
// null when the VM cannot copy). A character is white space exactly when its modified UTF-8
// form is one white-space byte, and only an ASCII character's is, so the answers are those
// of isBlankText on the modified UTF-8 bytes.
bool isBlank(JNIEnv* env, jstring text) {
  if (text == nullptr) return true;
  const jsize length = env->GetStringLength(text);
  constexpr jsize kChunk = 256;
  jchar chunk[kChunk];
  for (jsize start = 0; start < length; start += kChunk) {
    const jsize count = std::min(kChunk, length - start);
    env->GetStringRegion(text, start, count, chunk);
    for (jsize i = 0; i < count; ++i) {
      if (chunk[i] >= 0x80 || !std::isspace(chunk[i])) return false;
    }
  }
  return true;
}

}  // namespace vemo
