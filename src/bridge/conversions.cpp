// Moving data across the Java boundary: Java strings, byte arrays, hex text and byte
// strings. Nothing here keeps state or logs.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "bridge/java_values.h"
#include "bridge/jni_scoped.h"
#include "bridge/native_utils.h"

using vemo::ScopedUtfChars;

int hexCharToValue(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return 0;
}

unsigned char* hexStringToUnsignedChar(JNIEnv* env, jstring text, int* count) {
  if (text == nullptr || count == nullptr) return nullptr;
  ScopedUtfChars digits(env, text);
  if (digits.get() == nullptr) return nullptr;
  const size_t length = digits.size();
  if (length % 2 != 0) return nullptr;

  const size_t byteCount = length / 2;
  // At least one byte, so that an empty text still yields a buffer and not the null
  // that reports a failure.
  auto* bytes = static_cast<unsigned char*>(std::malloc(byteCount == 0 ? 1 : byteCount));
  if (bytes == nullptr) return nullptr;
  for (size_t i = 0; i < byteCount; ++i) {
    bytes[i] = static_cast<unsigned char>((hexCharToValue(digits.get()[2 * i]) << 4) |
                                          hexCharToValue(digits.get()[2 * i + 1]));
  }
  *count = static_cast<int>(byteCount);
  return bytes;
}

jbyteArray hexStringToJByteArray2(JNIEnv* env, unsigned char* buffer, int length) {
  if (buffer == nullptr) return nullptr;
  jbyteArray array = vemo::newByteArray(env, buffer, length);
  std::free(buffer);
  return array;
}

std::string byteArrayToStdString(JNIEnv* env, jbyteArray array) {
  if (array == nullptr) return {};
  const jsize length = env->GetArrayLength(array);
  if (length <= 0) return {};
  std::string bytes(static_cast<size_t>(length), '\0');
  env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
  return bytes;
}

std::vector<std::string> split(const std::string& text, const std::string& delimiter,
                               bool keepEmpty) {
  std::vector<std::string> pieces;
  const auto append = [&](std::string piece) {
    if (keepEmpty || !piece.empty()) pieces.push_back(std::move(piece));
  };
  if (text.empty()) {
    append({});
    return pieces;
  }
  // An empty delimiter matches nowhere: searching for it would find it at every
  // position and never advance.
  if (delimiter.empty()) {
    append(text);
    return pieces;
  }
  size_t start = 0;
  for (size_t at = text.find(delimiter); at != std::string::npos; at = text.find(delimiter, start)) {
    append(text.substr(start, at - start));
    start = at + delimiter.size();
  }
  append(text.substr(start));
  return pieces;
}

bool isJStringEmpty(JNIEnv* env, jstring text) {
  return text == nullptr || env->GetStringLength(text) == 0;
}

bool isJStringBlank(JNIEnv* env, jstring text) {
  if (isJStringEmpty(env, text)) return true;
  ScopedUtfChars chars(env, text);
  if (chars.get() == nullptr) return true;
  for (const char* c = chars.get(); *c != '\0'; ++c) {
    // The "C" locale's white space; a byte of a non-ASCII character never is.
    const auto byte = static_cast<unsigned char>(*c);
    if (byte >= 0x80 || !std::isspace(byte)) return false;
  }
  return true;
}

std::string jstring2StdStringOldWay(JNIEnv* env, jstring text) {
  ScopedUtfChars chars(env, text);
  if (chars.get() == nullptr) return {};
  try {
    return std::string(chars.get());
  } catch (const std::exception&) {
    return {};
  }
}

char* convertJStringToChars(JNIEnv* env, jstring text) {
  ScopedUtfChars chars(env, text);
  if (chars.get() == nullptr) return nullptr;
  return strdup(chars.get());
}

std::vector<unsigned char> hexStringToBytes(const std::string& text) {
  std::vector<unsigned char> bytes;
  // Tokens between single spaces, as reading the text with getline(' ') gives them: a
  // space at the very end ends the last token and starts none.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    // std::stoull accepts leading white space, a sign and a 0x prefix, stops at the
    // first non-digit, and throws for a token without a leading digit or beyond 64 bits.
    bytes.push_back(static_cast<unsigned char>(std::stoull(text.substr(start, end - start), nullptr, 16) & 0xFF));
    start = end + 1;
  }
  return bytes;
}

jbyteArray hexStringToJByteArray(JNIEnv* env, const std::string& text) {
  const std::vector<unsigned char> bytes = hexStringToBytes(text);
  return vemo::newByteArray(env, bytes.data(), static_cast<jsize>(bytes.size()));
}
