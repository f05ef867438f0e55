// Credential bundles: the compact hex text of the TEA codec's ciphertext, under the
// built-in codec key, of appId "#" appKey "#" appSecret. This is the one home of the
// format, for the library (NativeUtils.buildEncodeKey) and for vemo-tool. No JNI here.
//
// Reading a bundle: its digits decode leniently (a byte that is not a hex digit counts as
// 0; an odd count is refused), the bytes must be whole codec blocks whose pad count leaves
// bytes, and the plaintext is cut at "#" with empty pieces dropped, so a "#" at either end
// or a run of them separates nothing. The first three pieces are the credentials, byte for
// byte; pieces after the third are ignored.
//
// The plaintext and its pieces are secrets: they are held in SecretStrings, wiped when
// they go.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.h"
#include "credentials/credential_set.h"

namespace vemo::credentials {

inline constexpr size_t kBundleCredentialCount = 3;

// appId "#" appKey "#" appSecret.
SecretString bundlePlaintext(const CredentialSet& credentials);

// The plaintext's pieces between "#", empty pieces dropped.
std::vector<SecretString> bundlePieces(std::string_view plaintext);

// The plaintext of the ciphertext bytes: nothing unless they are a positive number of whole
// 8-byte blocks whose pad count leaves at least one byte. Throws std::bad_alloc.
std::optional<SecretString> decipherBundle(const std::vector<unsigned char>& ciphertext);

// The credentials of a bundle text of `length` bytes (the characters of the Java string,
// as modified UTF-8); nothing when buildEncodeKey refuses it. Throws std::bad_alloc.
std::optional<CredentialSet> readBundle(const char* text, size_t length);

// The bundle text of the credentials: upper-case compact hex. Throws std::bad_alloc, and
// std::bad_optional_access for credentials too long for the codec (2 GiB).
std::string makeBundle(const CredentialSet& credentials);

}  // namespace vemo::credentials
