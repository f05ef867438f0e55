// hexStringToBytes on any text: either one byte per space-separated token, or one of the
// two standard exceptions that its callers catch; never anything else.
#include <stdexcept>

#include "fuzz_support.h"
#include "vemoCpp/vemoCpp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<unsigned char> bytes;
  try {
    bytes = hexStringToBytes(text);
  } catch (const std::invalid_argument&) {
    return 0;
  } catch (const std::out_of_range&) {
    return 0;
  }
  // A trailing space ends the last token and starts none.
  size_t tokens = 0;
  if (!text.empty()) {
    for (char c : text) tokens += c == ' ' ? 1 : 0;
    if (text.back() != ' ') ++tokens;
  }
  VEMO_FUZZ_CHECK(bytes.size() == tokens);
  return 0;
}
