// What vemo-tool adds to the credential bundle format (credentials/bundle_format.h):
// reading credentials from a file, refusing those a bundle cannot carry whole, and saying
// which step of buildEncodeKey's reading a bundle fails at.
#pragma once

#include <string>
#include <string_view>

#include "credentials/credential_set.h"

namespace vemo::tool {

using Credentials = vemo::credentials::CredentialSet;

// Reads the three credentials from text holding them one per line, in the order appId,
// appKey, appSecret (a final line break and CR-LF line ends are accepted). Throws
// ToolError for any other number of lines, and for a credential that the library could
// not hand back whole (see checkCredential).
Credentials parseCredentials(const std::string& text);

// Throws ToolError when `value` cannot travel in a bundle and come back to Java as it
// went in: when it is empty or holds "#" (the library drops empty pieces and splits on
// "#"), or holds a zero byte (a Java string ends there), or is not well-formed UTF-8.
// The bundle carries the text as the UTF-8 it is given.
void checkCredential(const char* name, std::string_view value);

struct DecodedBundle {
  Credentials credentials;
  size_t ignoredPieces = 0;  // pieces after the third, which the library stores nowhere
};

// What buildEncodeKey makes of the bundle text (credentials::readBundle, surrounding white
// space dropped first), except that a character that is not a hex digit is an error here
// where the library reads it as 0. Throws ToolError saying why readBundle refused it (then
// buildEncodeKey would return false).
DecodedBundle checkBundle(const std::string& text);

}  // namespace vemo::tool
