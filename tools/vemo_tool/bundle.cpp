/*
 * Turns user text into checked credentials, and checks that a bundle's text can be read.
 * parseCredentials splits the text into lines and passes each value through checkCredential;
 * checkBundle trims the text, leaves the reading to readBundle and puts its refusal into words.
 * Whatever is refused ends in a ToolError, and no state is kept between calls.
 */
#include "bundle.h"

#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "credentials/bundle_format.h"
#include "tool_error.h"

namespace vemo::tool {
namespace {

// Text of nothing but white space gives an empty string, as both loops stop where begin meets end.
// std::isspace is undefined for a negative char, hence the casts.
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
  // What the count measures depends on the refusal: digits, a position, bytes or pieces.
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
  // The library hands any UTF-8 text back to Java whole, a character beyond U+FFFF
  // as its surrogate pair (base/utf8.h).
  if (!vemo::utf8::isStandard(value)) throw ToolError(what + "is not UTF-8 text");
}

Credentials parseCredentials(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final line break adds no line: in "a\nb\nc\n" the last one is at 5, so start becomes 6, the
  // size, and the loop ends. A second one would add an empty fourth line, which the count below
  // refuses.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Only one carriage return is dropped; spaces stay part of the credential.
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
  // A position in a refusal counts within the trimmed text. The reading is not const, so that its
  // credentials can be moved out below.
  vemo::credentials::BundleReading reading =
      vemo::credentials::readBundle(hex.data(), hex.size(), vemo::credentials::HexDigits::kStrict);
  if (!reading.credentials) throw ToolError(refusalMessage(reading));
  return DecodedBundle{std::move(*reading.credentials), reading.ignoredPieces};
}

}  // namespace vemo::tool
