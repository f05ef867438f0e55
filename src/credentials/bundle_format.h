// Credential bundles: the compact hex text of the TEA codec's ciphertext, under the
// built-in codec key, of appId "#" appKey "#" appSecret. This is the one home of the
// format, for the library (NativeUtils.buildEncodeKey) and for vemo-tool. No JNI here.
//
// Reading a bundle: its digits decode leniently (a byte that is not a hex digit counts as
// 0; an odd count is refused), the bytes must be whole codec blocks whose pad count leaves
// bytes, and the plaintext is cut at "#" with empty pieces dropped, so a "#" at either end
// or a run of them separates nothing. The first three pieces are the credentials, byte for
// byte; pieces after the third are ignored. readBundle says which step refused a bundle:
// the library only needs to know that one did, vemo-tool tells its user which.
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

// How a character that is not a hex digit is read: as 0, as buildEncodeKey always has, or
// as a refusal (vemo-tool, which would rather say so than read a damaged bundle).
enum class HexDigits { kLenient, kStrict };

// Why a bundle text was refused, in the order of the reading's steps.
enum class BundleRefusal {
  kNone,                 // read: the credentials are there
  kEmpty,                // no digits at all
  kOddDigitCount,        // `count`: the number of digits
  kNotHexDigit,          // only with HexDigits::kStrict; `count`: the character's position, from 1
  kNotWholeBlocks,       // `count`: the number of bytes, not a multiple of 8
  kNothingAfterPadding,  // the last block's pad count leaves no byte
  kTooFewPieces,         // `count`: the number of non-empty pieces, fewer than three
};

// What readBundle made of a bundle text: the credential set, or the reason it was refused.
struct BundleReading {
  std::optional<CredentialSet> credentials;  // exactly when `refusal` is kNone
  BundleRefusal refusal = BundleRefusal::kNone;
  size_t count = 0;          // the number the refusal is about (see BundleRefusal)
  size_t ignoredPieces = 0;  // for a bundle read: the pieces after the third
};

// The credentials of a bundle text of `length` bytes (for buildEncodeKey the characters of
// the Java string, as modified UTF-8), or why they cannot be had. Throws std::bad_alloc.
BundleReading readBundle(const char* text, size_t length, HexDigits digits);

// The bundle text of the credentials: upper-case compact hex. Throws std::bad_alloc, and
// std::bad_optional_access for credentials too long for the codec (2 GiB).
std::string makeBundle(const CredentialSet& credentials);

}  // namespace vemo::credentials
