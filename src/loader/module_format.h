// Packaged core modules, as an app ships them among its assets: a 1,024-byte header, the
// module payload (the module archive, passed on unchanged) and a 1,024-byte trailer.
// Header and trailer are never interpreted. The one home of the format, for the loader
// and for vemo-tool. No JNI here.
#pragma once

#include <climits>
#include <cstddef>
#include <optional>
#include <string>

namespace vemo::loader {

inline constexpr size_t kModuleHeaderSize = 1024;
inline constexpr size_t kModuleTrailerSize = 1024;
// The smallest packaged module: a header and a trailer around an empty payload.
inline constexpr size_t kModuleFrameSize = kModuleHeaderSize + kModuleTrailerSize;
// The largest packaged module the loader takes, for init and init3 alike: init3 reads all
// but the trailer in one AAsset_read, whose count is an int, into one Java array (init
// reads it a piece at a time, but takes no module that init3 would refuse).
inline constexpr size_t kLargestModuleAsset = static_cast<size_t>(INT_MAX) + kModuleTrailerSize;

// The payload size of a packaged module of `assetSize` bytes; nothing when the asset is
// too short to be one (the loader then treats the module as missing).
constexpr std::optional<size_t> payloadSize(size_t assetSize) {
  if (assetSize < kModuleFrameSize) return std::nullopt;
  return assetSize - kModuleFrameSize;
}

// The packaged module of `payload`, with a header and a trailer of zero bytes.
std::string packModule(const std::string& payload);

// The payload of a packaged module; nothing when `asset` is too short to be one.
std::optional<std::string> unpackModule(const std::string& asset);

}  // namespace vemo::loader
