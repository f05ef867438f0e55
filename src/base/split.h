// Cutting a byte string at a delimiter: the rule of the `split` export, which the
// credential bundle's plaintext is read with. No JNI here.
#pragma once

#include <string>
#include <vector>

namespace vemo {

// Pieces of `text` between occurrences of `delimiter` (bytes compared exactly), in order,
// matches never overlapping. Empty pieces are kept only with `keepEmpty`; an empty text
// gives one empty piece with it and none without. An empty delimiter matches nowhere, so
// the whole text is the one piece.
std::vector<std::string> splitText(const std::string& text, const std::string& delimiter, bool keepEmpty);

}  // namespace vemo
