// split on any text and any delimiter, with and without keeping empty pieces.
#include "fuzz_support.h"
#include "vemoCpp/vemoCpp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vemo::fuzz::Input input(data, size);
  const std::string delimiter = input.bytes(input.byte() % 4);
  const std::string text = input.rest();

  const std::vector<std::string> kept = split(text, delimiter, true);
  const std::vector<std::string> dropped = split(text, delimiter, false);

  // Dropping empty pieces is keeping them and then removing the empty ones.
  std::vector<std::string> nonEmpty;
  for (const std::string& piece : kept) {
    if (!piece.empty()) nonEmpty.push_back(piece);
  }
  VEMO_FUZZ_CHECK(dropped == nonEmpty);

  // With the empty pieces kept, the pieces joined by the delimiter give the text back.
  if (!delimiter.empty()) {
    std::string joined;
    for (size_t i = 0; i < kept.size(); ++i) {
      if (i > 0) joined += delimiter;
      joined += kept[i];
    }
    VEMO_FUZZ_CHECK(joined == text);
  } else {
    VEMO_FUZZ_CHECK(kept.size() == 1 && kept[0] == text);
  }
  return 0;
}
