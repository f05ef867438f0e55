#include "base/split.h"

#include <utility>

namespace vemo {

std::vector<std::string> splitText(const std::string& text, const std::string& delimiter, bool keepEmpty) {
  std::vector<std::string> pieces;
  const auto append = [&](std::string piece) {
    if (keepEmpty || !piece.empty()) pieces.push_back(std::move(piece));
  };
  if (text.empty()) {
    append({});
    return pieces;
  }
  // Searching for an empty delimiter would find it at every position and never advance.
  if (delimiter.empty()) {
    append(text);
    return pieces;
  }
  size_t start = 0;
  for (size_t at = text.find(delimiter); at != std::string::npos; at = text.find(delimiter, start)) {
    append(text.substr(start, at - start));
    start = at + delimiter.size();
  }
  append(text.substr(start));
  return pieces;
}

}  // namespace vemo
