// Moving values across the JNI boundary, with the checks that JNI itself leaves out.
//
// The failure rule of every JNI caller in the library: each JNI call that can fail is
// checked, and on a failure the caller returns its own failure result at once, leaving
// the VM's exception (if any) pending for the Java caller. Nothing calls JNI with an
// exception pending.
//
// Text that may be a secret (a credential, a key text) comes in through
// GetStringUTFRegion, straight into a SecretString (base/secret.h), and never through
// GetStringUTFChars, whose buffer the VM allocates and frees without wiping it.
#pragma once

#include <jni.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/secret.h"

namespace vemo {

// The string's modified UTF-8 bytes, as GetStringUTFChars would give them; nothing for a
// null string. Throws std::bad_alloc.
std::optional<SecretString> utfBytes(JNIEnv* env, jstring text);

// Appends the string's modified UTF-8 bytes to `to`; false for a null string. Throws
// std::bad_alloc.
bool appendUtfBytes(JNIEnv* env, jstring text, SecretString& to);

// True for a null string, an empty one, and one made only of ASCII white space (the "C"
// locale's: space, tab, line feed, vertical tab, form feed, carriage return). A non-ASCII
// character is never white space here. Makes no JNI call that can fail.
bool isBlank(JNIEnv* env, jstring text);

// The same test on a string's modified UTF-8 bytes: true when they are empty or all ASCII
// white space.
bool isBlankText(std::string_view modifiedUtf8);

// A new Java byte array holding `length` bytes of `data`; null (with the VM's
// exception pending) when the array cannot be made, and null for a negative length.
jbyteArray newByteArray(JNIEnv* env, const void* data, jsize length);

// A new Java string from `bytes`, which may hold anything: the text ends at the first
// NUL byte, and every byte that is not part of valid modified UTF-8 becomes U+FFFD, so
// NewStringUTF is never handed malformed input. The text on the way is wiped.
jstring newStringFromBytes(JNIEnv* env, std::string_view bytes);

// `bytes` up to the first NUL byte as well-formed modified UTF-8: each byte that does
// not belong to a well-formed sequence is replaced by U+FFFD (EF BF BD). Well-formed
// means one byte 01-7F; C0 80 (U+0000); a two-byte form of U+0080-U+07FF; a three-byte
// form of U+0800-U+FFFF, surrogates included (modified UTF-8 writes a supplementary
// character as two of them). Four-byte forms and overlong forms are not well-formed.
SecretString toModifiedUtf8(std::string_view bytes);

// Modified UTF-8 from Java (GetStringUTFChars) as standard UTF-8, the form that paths and
// other text take outside the VM: a supplementary character, which modified UTF-8 writes
// as two three-byte surrogate halves, becomes one four-byte sequence; a four-byte sequence
// (which some VMs give instead) stays as it is. Nothing when the text cannot be expressed
// in standard UTF-8 or is not well-formed: U+0000 (C0 80) or a NUL byte, a surrogate half
// without its partner, a stray or overlong byte.
std::optional<std::string> standardUtf8FromModified(std::string_view modified);

// Well-formed standard UTF-8 as the modified UTF-8 that NewStringUTF takes: a four-byte
// sequence becomes two surrogate halves, a NUL byte C0 80. Nothing when `text` is not
// well-formed (surrogate halves, overlong forms and values above U+10FFFF are not).
std::optional<std::string> modifiedUtf8FromStandard(std::string_view text);

}  // namespace vemo
