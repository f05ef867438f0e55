#include "bridge/java_values.h"

#include <algorithm>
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

bool isContinuationAt(std::string_view text, size_t i) {
  return i < text.size() && isContinuation(static_cast<unsigned char>(text[i]));
}

// Length of the well-formed standard UTF-8 sequence at text[i] (1 to 4), or 0 when there
// is none: a continuation byte where a sequence must start, a truncated sequence, an
// overlong form, a surrogate half (ED A0-BF) or a value above U+10FFFF.
size_t standardSequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
  const unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return isContinuationAt(text, i + 1) ? 2 : 0;
  // The second byte's range is narrower after E0 (overlong), ED (surrogates), F0
  // (overlong) and F4 (above U+10FFFF).
  const unsigned second = byte(1);
  const unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (second < low || second > high) return 0;
  if (lead >= 0xE0 && lead <= 0xEF) return isContinuationAt(text, i + 2) ? 3 : 0;
  if (lead >= 0xF0 && lead <= 0xF4) return isContinuationAt(text, i + 2) && isContinuationAt(text, i + 3) ? 4 : 0;
  return 0;
}

// The surrogate half that modified UTF-8 writes as ED A0-BF xx at text[i], or 0.
unsigned surrogateAt(std::string_view text, size_t i) {
  if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xED) return 0;
  const auto second = static_cast<unsigned char>(text[i + 1]);
  if (second < 0xA0 || second > 0xBF || !isContinuationAt(text, i + 2)) return 0;
  return 0xD000u | ((second & 0x3Fu) << 6) | (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
}

void appendThreeByteForm(std::string& out, unsigned value) {
  out += static_cast<char>(0xE0 | (value >> 12));
  out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (value & 0x3F));
}

}  // namespace

std::optional<std::string> standardUtf8FromModified(std::string_view modified) {
  std::string result;
  result.reserve(modified.size());
  for (size_t i = 0; i < modified.size();) {
    if (modified[i] == '\0') return std::nullopt;
    const unsigned high = surrogateAt(modified, i);
    if (high != 0) {
      const unsigned low = surrogateAt(modified, i + 3);
      if (high > 0xDBFF || low < 0xDC00) return std::nullopt;  // a half without its partner
      const unsigned value = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
      result += static_cast<char>(0xF0 | (value >> 18));
      result += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
      result += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (value & 0x3F));
      i += 6;
      continue;
    }
    // C0 80 (U+0000) is not standard UTF-8 either, so it is refused here too.
    const size_t length = standardSequenceLength(modified, i);
    if (length == 0) return std::nullopt;
    result.append(modified, i, length);
    i += length;
  }
  return result;
}

std::optional<std::string> modifiedUtf8FromStandard(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\0') {
      result += "\xC0\x80";
      ++i;
      continue;
    }
    const size_t length = standardSequenceLength(text, i);
    if (length == 0) return std::nullopt;
    if (length == 4) {
      const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]) & 0x3Fu; };
      const unsigned value = ((static_cast<unsigned char>(text[i]) & 0x07u) << 18) | (byte(1) << 12) |
                             (byte(2) << 6) | byte(3);
      appendThreeByteForm(result, 0xD800 + ((value - 0x10000) >> 10));
      appendThreeByteForm(result, 0xDC00 + ((value - 0x10000) & 0x3FF));
    } else {
      result.append(text, i, length);
    }
    i += length;
  }
  return result;
}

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
