// Hex text, the two forms the library reads and the one vemo-tool writes. No JNI here.
//
//  - Compact hex: two digits per byte, no separators, either case. The library reads it
//    leniently (a byte that is not a hex digit counts as digit 0), because that is what
//    credential bundles have always been read with.
//  - Spaced hex: one number per byte, separated by single spaces ("3C 5A 0E"), the form of
//    the SM4 key texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/secret.h"

namespace vemo::hex {

// Value 0-15 of one hex digit of either case; -1 for any other byte (0x80-0xFF included).
int digitValue(unsigned char c);

// Decodes byteCount bytes from the 2 * byteCount digits at `text`; a byte of `text` that is
// not a hex digit counts as 0, so every input decodes. `out` has room for byteCount bytes.
void decodeCompact(const char* text, size_t byteCount, unsigned char* out);

// Upper-case compact hex of `size` bytes.
std::string encodeCompact(const unsigned char* bytes, size_t size);

// Spaced hex to bytes, one byte per token: the text is cut at each space (0x20 only; a
// single space at the very end adds no token), and each token is read as std::stoull reads
// base 16 (optional leading white space, sign and 0x prefix, digits up to the first
// non-digit) and keeps its low 8 bits. Throws std::invalid_argument for an empty token or
// one without a leading digit, std::out_of_range for a value beyond 64 bits. Uses no
// streams. The text is a key text as often as not: the bytes, and the copy of each token
// made on the way, are wiped when they go.
SecretBytes parseSpaced(std::string_view text);

}  // namespace vemo::hex
