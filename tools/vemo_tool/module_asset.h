// Packaged core modules, as the app ships them among its assets: a 1,024-byte header,
// the module payload (the module archive), and a 1,024-byte trailer. The loader ignores
// header and trailer and passes the payload on unchanged.
#pragma once

#include <cstddef>
#include <string>

namespace vemo::tool {

constexpr size_t kModuleHeaderSize = 1024;
constexpr size_t kModuleTrailerSize = 1024;

// The asset of `payload`, with a header and a trailer of zero bytes.
std::string packModule(const std::string& payload);

// The payload of an asset. Throws ToolError for an asset shorter than header and trailer
// together (2,048 bytes), which the loader treats as missing.
std::string unpackModule(const std::string& asset);

}  // namespace vemo::tool
