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

// What buildEncodeKey makes of the bundle text: surrounding white space is dropped, the
// text must be hex digits of even count (the library would read other characters as 0;
// here they are an error), the bytes must decipher under the codec key and the plaintext
// must split on "#" into at least three non-empty pieces. Throws ToolError saying which
// step failed (then buildEncodeKey would return false).
DecodedBundle checkBundle(const std::string& text);

}  // namespace vemo::tool
