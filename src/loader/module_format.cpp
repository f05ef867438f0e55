#include "loader/module_format.h"

namespace vemo::loader {

std::string packModule(const std::string& payload) {
  std::string asset(kModuleHeaderSize, '\0');
  asset += payload;
  asset.append(kModuleTrailerSize, '\0');
  return asset;
}

std::optional<std::string> unpackModule(const std::string& asset) {
  const std::optional<size_t> size = payloadSize(asset.size());
  if (!size) return std::nullopt;
  return asset.substr(kModuleHeaderSize, *size);
}

}  // namespace vemo::loader
