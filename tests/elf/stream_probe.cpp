// A library that reads numbers with a string stream, for the checks' own tests: linked
// with the C++ runtime statically, it carries the runtime's streams and locales.
#include <sstream>
#include <string>

extern "C" __attribute__((visibility("default"))) long probeParse(const char* text) {
  std::istringstream stream{std::string(text)};
  long value = 0;
  stream >> std::hex >> value;
  return value;
}
