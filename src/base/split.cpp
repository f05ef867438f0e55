#include "base/split.h"

namespace vemo {

std::vector<std::string_view> splitViews(std::string_view text, std::string_view delimiter, bool keepEmpty) {
  std::vector<std::string_view> pieces;
  const auto append = [&](std::string_view piece) {
    if (keepEmpty || !piece.empty()) pieces.push_back(piece);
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
  for (size_t at = text.find(delimiter); at != std::string_view::npos; at = text.find(delimiter, start)) {
    append(text.substr(start, at - start));
    start = at + delimiter.size();
  }
  append(text.substr(start));
  return pieces;
}

std::vector<std::string> splitText(const std::string& text, const std::string& delimiter, bool keepEmpty) {
  const std::vector<std::string_view> views = splitViews(text, delimiter, keepEmpty);
  return std::vector<std::string>(views.begin(), views.end());
}

}  // namespace vemo
