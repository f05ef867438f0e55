// Cutting a byte string at a delimiter: the rule of the `split` export, which the
// credential bundle's plaintext is read with. No JNI here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vemo {

// Pieces of `text` between occurrences of `delimiter` (bytes compared exactly), in order,
// matches never overlapping. Empty pieces are kept only with `keepEmpty`; an empty text
// gives one empty piece with it and none without. An empty delimiter matches nowhere, so
// the whole text is the one piece. The pieces are views into `text`: a caller that holds
// a secret copies them into its own kind of string.
std::vector<std::string_view> splitViews(std::string_view text, std::string_view delimiter, bool keepEmpty);

// The pieces of splitViews as strings of their own.
std::vector<std::string> splitText(const std::string& text, const std::string& delimiter, bool keepEmpty);

}  // namespace vemo
