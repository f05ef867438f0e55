// The text forms that meet at the JNI boundary, and the conversions between them. No JNI
// here: the bridge, the loader, the credentials and vemo-tool all use these rules.
//
// Three forms:
// - Modified UTF-8 as the JNI specification defines it and HotSpot writes it
//   (GetStringUTFChars/Region/Length): U+0000 as C0 80, U+0001-U+FFFF in one to three
//   bytes, a character beyond U+FFFF as its two surrogate halves, each in three bytes
//   (ED A0-AF xx, ED B0-BF xx), a lone surrogate half as three bytes. This is the
//   library's one inner form of Java text: what the slots hold, what is joined, what goes
//   to NewStringUTF.
// - Modified UTF-8 as ART writes it: the same, except that a well-formed surrogate pair
//   is ONE four-byte sequence (ART's runtime/jni/jni_internal.cc sets
//   kUtfUse4ByteSequence = true for GetStringUTFChars/Region/Length, against the JNI
//   specification; the encoder is ConvertUtf16ToUtf8 in libdexfile/dex/utf-inl.h).
//   ART's NewStringUTF takes four-byte sequences too, but its CheckJNI (debuggable apps,
//   emulators) aborted on any lead byte F0-FF up to Android 7 (runtime/check_jni.cc,
//   CheckUtfBytes: "illegal start byte"), so text never goes back to Java in this form.
// - Standard UTF-8: what file systems and other programs take. No U+0000, no surrogates.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/secret.h"

namespace vemo::utf8 {

// `bytes` up to their first NUL byte in the inner form (modified UTF-8 as HotSpot writes
// it), for NewStringUTF on every VM: well-formed modified UTF-8 is kept as it is; a
// well-formed four-byte sequence (what ART's GetStringUTF* write for a supplementary
// character, or standard UTF-8 from a credential bundle) becomes its two three-byte
// surrogate halves; every other byte, that is each byte malformed in every form, becomes
// U+FFFD (EF BF BD). Both VMs read the result as the same string, and ART's strictest
// CheckJNI accepts it. The result is wiped when it goes.
SecretString toJniForm(std::string_view bytes);

// True when `text` holds a four-byte sequence lead (a byte F0-FF): the only case in which
// toJniForm of a VM's own output differs from that output.
bool hasFourByteLead(std::string_view text);

// Modified UTF-8 in either VM's form as standard UTF-8, the form paths take outside the
// VM: two surrogate halves become one four-byte sequence, a four-byte sequence stays.
// Nothing when the text cannot be written in standard UTF-8 or is not well-formed:
// U+0000 (C0 80) or a NUL byte, a surrogate half without its partner, a stray or
// overlong byte.
std::optional<std::string> standardFromModified(std::string_view modified);

// Well-formed standard UTF-8 in the inner form: a four-byte sequence becomes two
// surrogate halves, a NUL byte C0 80. Nothing when `text` is not well-formed standard
// UTF-8 (surrogate halves, overlong forms and values above U+10FFFF are not).
std::optional<std::string> modifiedFromStandard(std::string_view text);

// True when `text` is well-formed standard UTF-8 (any character up to U+10FFFF, no
// surrogate halves, no overlong forms; a NUL byte is a character like any other).
bool isStandard(std::string_view text);

}  // namespace vemo::utf8
