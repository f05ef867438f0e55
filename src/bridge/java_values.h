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

// The string's modified UTF-8 bytes in the library's inner form (base/utf8.h: a
// supplementary character as two surrogate halves, whichever form the VM writes);
// nothing for a null string. Throws std::bad_alloc.
std::optional<SecretString> utfBytes(JNIEnv* env, jstring text);

// Appends the string's modified UTF-8 bytes, in the inner form, to `to`; false for a null
// string. Throws std::bad_alloc.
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
// NUL byte, a four-byte sequence becomes its surrogate pair, and every byte malformed in
// every form becomes U+FFFD (utf8::toJniForm), so NewStringUTF is never handed input that
// either VM reads differently or that ART's CheckJNI refuses. The text on the way is wiped.
jstring newStringFromBytes(JNIEnv* env, std::string_view bytes);

}  // namespace vemo
