#include "base/hex.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace vemo::hex {
namespace {

// One token of spaced hex, as std::stoull(token, nullptr, 16) reads it. The token is
// copied first: strtoull must see it end where the token ends, and not skip a separating
// space as leading white space.
unsigned long long tokenValue(std::string_view tokenText) {
  const SecretString token(tokenText);
  const char* digits = token.c_str();
  char* stop = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(digits, &stop, 16);
  if (stop == digits) throw std::invalid_argument("spaced hex: a token without a hex number");
  if (errno == ERANGE) throw std::out_of_range("spaced hex: a number beyond 64 bits");
  return value;
}

}  // namespace

int digitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void decodeCompact(const char* text, size_t byteCount, unsigned char* out) {
  const auto lenientDigit = [](char c) {
    const int value = digitValue(static_cast<unsigned char>(c));
    return value < 0 ? 0 : value;
  };
  for (size_t i = 0; i < byteCount; ++i) {
    out[i] = static_cast<unsigned char>(lenientDigit(text[2 * i]) << 4 | lenientDigit(text[2 * i + 1]));
  }
}

std::string encodeCompact(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * size);
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

SecretBytes parseSpaced(std::string_view text) {
  SecretBytes bytes;
  bytes.reserve(text.size() / 2 + 1);  // a token and its space take two bytes or more
  // Tokens end at each space; reading stops at the end of the text, so a text that ends
  // with one space has no empty token after it (two spaces there still make one).
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find(' ', begin);
    if (end == std::string_view::npos) end = text.size();
    bytes.push_back(static_cast<unsigned char>(tokenValue(text.substr(begin, end - begin)) & 0xFF));
    begin = end + 1;
  }
  return bytes;
}

}  // namespace vemo::hex
