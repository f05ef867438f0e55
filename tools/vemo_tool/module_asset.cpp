/*
 * Adds and removes the frame around a module payload by length alone, never looking at the bytes.
 */
#include "module_asset.h"

#include "tool_error.h"

namespace vemo::tool {

std::string packModule(const std::string& payload) {
  std::string asset(kModuleHeaderSize, '\0');
  asset += payload;
  asset.append(kModuleTrailerSize, '\0');
  return asset;
}

std::string unpackModule(const std::string& asset) {
  constexpr size_t kFrame = kModuleHeaderSize + kModuleTrailerSize;
  // Keeps the subtraction below from wrapping around; exactly 2,048 bytes pass and give an empty
  // payload.
  if (asset.size() < kFrame) {
    throw ToolError("not a packaged module: " + std::to_string(asset.size()) + " bytes, fewer than the " +
                    std::to_string(kFrame) + " of its header and trailer");
  }
  return asset.substr(kModuleHeaderSize, asset.size() - kFrame);
}

}  // namespace vemo::tool
