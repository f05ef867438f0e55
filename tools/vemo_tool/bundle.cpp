#include "bundle.h"

#include <cctype>
#include <optional>
#include <vector>

#include "base/hex.h"
#include "base/utf8.h"
#include "codec/tea_codec.h"
#include "credentials/bundle_format.h"
#include "tool_error.h"

namespace vemo::tool {
namespace {

using vemo::codec::kBlockSize;

std::string trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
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
  if (hex.empty()) throw ToolError("the bundle is empty");
  if (hex.size() % 2 != 0) throw ToolError("the bundle has an odd number of hex digits (" + std::to_string(hex.size()) + ")");
  for (size_t i = 0; i < hex.size(); ++i) {
    if (vemo::hex::digitValue(static_cast<unsigned char>(hex[i])) < 0) {
      throw ToolError("the bundle holds a character that is not a hex digit at position " + std::to_string(i + 1));
    }
  }
  std::vector<unsigned char> bytes(hex.size() / 2);
  vemo::hex::decodeCompact(hex.data(), bytes.size(), bytes.data());
  if (bytes.size() % kBlockSize != 0) {
    throw ToolError("the bundle is " + std::to_string(bytes.size()) + " bytes, not a whole number of 8-byte blocks");
  }
  const std::optional<vemo::SecretString> plaintext = vemo::credentials::decipherBundle(bytes);
  if (!plaintext) {
    throw ToolError("the bundle does not decipher under this build's codec key (no bytes remain after the padding)");
  }
  const std::vector<vemo::SecretString> pieces = vemo::credentials::bundlePieces(*plaintext);
  if (pieces.size() < vemo::credentials::kBundleCredentialCount) {
    throw ToolError("the bundle deciphers to " + std::to_string(pieces.size()) +
                    " credential(s), not 3; it was made with another codec key or is damaged");
  }
  return DecodedBundle{{pieces[0], pieces[1], pieces[2]}, pieces.size() - vemo::credentials::kBundleCredentialCount};
}

}  // namespace vemo::tool
