#include "bundle.h"

#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "credentials/bundle_format.h"
#include "tool_error.h"

namespace vemo::tool {
namespace {

// UTF-8 of characters up to U+FFFF: there it is the same bytes as the modified UTF-8 in
// which the library hands text to Java. (Beyond U+FFFF the two differ: modified UTF-8
// writes a surrogate pair, and the library would not pass four-byte forms on as they are.)
bool isBmpUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    unsigned int codePoint = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      codePoint = lead & 0x0F;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates.
    if ((extra == 2 && codePoint < 0x800) || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

std::string trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// The user's words for why readBundle refused a bundle.
std::string refusalMessage(const vemo::credentials::BundleReading& reading) {
  using vemo::credentials::BundleRefusal;
  const std::string count = std::to_string(reading.count);
  switch (reading.refusal) {
    case BundleRefusal::kEmpty:
      return "the bundle is empty";
    case BundleRefusal::kOddDigitCount:
      return "the bundle has an odd number of hex digits (" + count + ")";
    case BundleRefusal::kNotHexDigit:
      return "the bundle holds a character that is not a hex digit at position " + count;
    case BundleRefusal::kNotWholeBlocks:
      return "the bundle is " + count + " bytes, not a whole number of 8-byte blocks";
    case BundleRefusal::kNothingAfterPadding:
      return "the bundle does not decipher under this build's codec key (no bytes remain after the padding)";
    case BundleRefusal::kTooFewPieces:
      return "the bundle deciphers to " + count + " credential(s), not 3; it was made with another codec key or is damaged";
    case BundleRefusal::kNone:
      break;
  }
  return "internal error: a bundle refused for no reason";
}

}  // namespace

void checkCredential(const char* name, std::string_view value) {
  const std::string what = std::string(name) + " ";
  if (value.empty()) throw ToolError(what + "is empty; a bundle cannot carry an empty credential");
  if (value.find('#') != std::string_view::npos) throw ToolError(what + "holds '#', which separates the credentials in a bundle");
  if (value.find('\0') != std::string_view::npos) throw ToolError(what + "holds a zero byte, which Java would not get back");
  if (!isBmpUtf8(value)) throw ToolError(what + "is not UTF-8 text of characters up to U+FFFF");
}

Credentials parseCredentials(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  if (lines.size() != 3) {
    throw ToolError("expected 3 lines (appId, appKey, appSecret), got " + std::to_string(lines.size()));
  }
  Credentials credentials{lines[0], lines[1], lines[2]};
  checkCredential("appId", credentials.appId);
  checkCredential("appKey", credentials.appKey);
  checkCredential("appSecret", credentials.appSecret);
  return credentials;
}

DecodedBundle checkBundle(const std::string& text) {
  const std::string hex = trimmed(text);
  vemo::credentials::BundleReading reading =
      vemo::credentials::readBundle(hex.data(), hex.size(), vemo::credentials::HexDigits::kStrict);
  if (!reading.credentials) throw ToolError(refusalMessage(reading));
  return DecodedBundle{std::move(*reading.credentials), reading.ignoredPieces};
}

}  // namespace vemo::tool
