// Building Java values from native bytes, with the checks that JNI itself leaves out.
#pragma once

#include <jni.h>

#include <string>

namespace vemo {

// A new Java byte array holding `length` bytes of `data`; null (with the VM's
// exception pending) when the array cannot be made, and null for a negative length.
jbyteArray newByteArray(JNIEnv* env, const void* data, jsize length);

// A new Java string from `bytes`, which may hold anything: the text ends at the first
// NUL byte, and every byte that is not part of valid modified UTF-8 becomes U+FFFD, so
// NewStringUTF is never handed malformed input.
jstring newStringFromBytes(JNIEnv* env, const std::string& bytes);

// `bytes` up to the first NUL byte as well-formed modified UTF-8: each byte that does
// not belong to a well-formed sequence is replaced by U+FFFD (EF BF BD). Well-formed
// means one byte 01-7F; C0 80 (U+0000); a two-byte form of U+0080-U+07FF; a three-byte
// form of U+0800-U+FFFF, surrogates included (modified UTF-8 writes a supplementary
// character as two of them). Four-byte forms and overlong forms are not well-formed.
std::string toModifiedUtf8(const std::string& bytes);

}  // namespace vemo
