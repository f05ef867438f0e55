#include "base/utf8.h"

namespace vemo::utf8 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

unsigned byteAt(std::string_view text, size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; }

bool isContinuationAt(std::string_view text, size_t i) { return (byteAt(text, i) & 0xC0u) == 0x80u; }

// Length of the well-formed sequence of the inner form at text[i], or 0 when the byte
// there does not start one: one byte 01-7F; C0 80 (U+0000); a two-byte form of
// U+0080-U+07FF; a three-byte form of U+0800-U+FFFF, surrogate halves included. Four-byte
// and overlong forms are not part of it. A look-ahead past the end sees no continuation.
size_t modifiedSequenceLength(std::string_view text, size_t i) {
  const unsigned lead = byteAt(text, i);
  if (lead < 0x80) return 1;
  if (lead == 0xC0) return byteAt(text, i + 1) == 0x80 ? 2 : 0;
  if (lead >= 0xC2 && lead <= 0xDF) return isContinuationAt(text, i + 1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const bool overlong = lead == 0xE0 && byteAt(text, i + 1) < 0xA0;
    if (overlong || !isContinuationAt(text, i + 1)) return 0;
    return isContinuationAt(text, i + 2) ? 3 : 0;
  }
  return 0;
}

// Length of the well-formed standard UTF-8 sequence at text[i] (1 to 4), or 0 when there
// is none: a continuation byte where a sequence must start, a truncated sequence, an
// overlong form, a surrogate half (ED A0-BF) or a value above U+10FFFF.
size_t standardSequenceLength(std::string_view text, size_t i) {
  const unsigned lead = byteAt(text, i);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return isContinuationAt(text, i + 1) ? 2 : 0;
  // The second byte's range is narrower after E0 (overlong), ED (surrogates), F0
  // (overlong) and F4 (above U+10FFFF).
  const unsigned second = byteAt(text, i + 1);
  const unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (second < low || second > high) return 0;
  if (lead >= 0xE0 && lead <= 0xEF) return isContinuationAt(text, i + 2) ? 3 : 0;
  if (lead >= 0xF0 && lead <= 0xF4) return isContinuationAt(text, i + 2) && isContinuationAt(text, i + 3) ? 4 : 0;
  return 0;
}

// The surrogate half that the inner form writes as ED A0-BF xx at text[i], or 0.
unsigned surrogateAt(std::string_view text, size_t i) {
  if (byteAt(text, i) != 0xED) return 0;
  const unsigned second = byteAt(text, i + 1);
  if (second < 0xA0 || second > 0xBF || !isContinuationAt(text, i + 2)) return 0;
  return 0xD000u | ((second & 0x3Fu) << 6) | (byteAt(text, i + 2) & 0x3Fu);
}

// The character of the well-formed four-byte sequence at text[i].
unsigned fourByteValue(std::string_view text, size_t i) {
  return ((byteAt(text, i) & 0x07u) << 18) | ((byteAt(text, i + 1) & 0x3Fu) << 12) |
         ((byteAt(text, i + 2) & 0x3Fu) << 6) | (byteAt(text, i + 3) & 0x3Fu);
}

template <typename Out>
void appendThreeByteForm(Out& out, unsigned value) {
  const char bytes[] = {static_cast<char>(0xE0 | (value >> 12)), static_cast<char>(0x80 | ((value >> 6) & 0x3F)),
                        static_cast<char>(0x80 | (value & 0x3F))};
  out.append(std::string_view(bytes, sizeof bytes));
}

template <typename Out>
void appendFourByteForm(Out& out, unsigned value) {
  const char bytes[] = {static_cast<char>(0xF0 | (value >> 18)), static_cast<char>(0x80 | ((value >> 12) & 0x3F)),
                        static_cast<char>(0x80 | ((value >> 6) & 0x3F)), static_cast<char>(0x80 | (value & 0x3F))};
  out.append(std::string_view(bytes, sizeof bytes));
}

// A supplementary character as the two surrogate halves of the inner form.
template <typename Out>
void appendSurrogateHalves(Out& out, unsigned value) {
  appendThreeByteForm(out, 0xD800 + ((value - 0x10000) >> 10));
  appendThreeByteForm(out, 0xDC00 + ((value - 0x10000) & 0x3FF));
}

}  // namespace

bool hasFourByteLead(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0xF0) return true;
  }
  return false;
}

SecretString toJniForm(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  SecretString result;
  result.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = modifiedSequenceLength(bytes, i);
    if (length != 0) {
      result.append(bytes.substr(i, length));
      i += length;
    } else if (standardSequenceLength(bytes, i) == 4) {
      appendSurrogateHalves(result, fourByteValue(bytes, i));
      i += 4;
    } else {
      result.append(kReplacement);
      ++i;
    }
  }
  return result;
}

std::optional<std::string> standardFromModified(std::string_view modified) {
  std::string result;
  result.reserve(modified.size());
  for (size_t i = 0; i < modified.size();) {
    if (modified[i] == '\0') return std::nullopt;
    const unsigned high = surrogateAt(modified, i);
    if (high != 0) {
      const unsigned low = surrogateAt(modified, i + 3);
      if (high > 0xDBFF || low < 0xDC00) return std::nullopt;  // a half without its partner
      appendFourByteForm(result, 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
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

std::optional<std::string> modifiedFromStandard(std::string_view text) {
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
      appendSurrogateHalves(result, fourByteValue(text, i));
    } else {
      result.append(text, i, length);
    }
    i += length;
  }
  return result;
}

bool isStandard(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = standardSequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace vemo::utf8
