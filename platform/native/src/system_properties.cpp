// __system_property_get for the desktop: the properties are the lines "name=value" of the
// file named by VEMO_SYSTEM_PROPERTIES; the first line with the name wins.
#include <sys/system_properties.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

extern "C" int __system_property_get(const char* name, char* value) {
  value[0] = '\0';
  const char* path = std::getenv("VEMO_SYSTEM_PROPERTIES");
  if (name == nullptr || path == nullptr) return 0;
  std::ifstream file(path);
  const std::string prefix = std::string(name) + "=";
  std::string line;
  while (std::getline(file, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t length = std::min(line.size() - prefix.size(), static_cast<size_t>(PROP_VALUE_MAX - 1));
    std::memcpy(value, line.data() + prefix.size(), length);
    value[length] = '\0';
    return static_cast<int>(length);
  }
  return 0;
}
