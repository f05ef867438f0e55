// The file side of the module loader, free of JNI: taking a module's payload out of its
// packaged asset (format in module_format.h), and writing it to the module file so that a
// reader never sees half a module.
#pragma once

#include <android/asset_manager.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "loader/module_format.h"

namespace vemo::loader {

// The asset's bytes up to the trailer; the payload is what follows the header.
class ModulePayload {
 public:
  explicit ModulePayload(std::vector<unsigned char> headerAndPayload) : bytes_(std::move(headerAndPayload)) {}
  const unsigned char* data() const { return bytes_.data() + kModuleHeaderSize; }
  size_t size() const { return bytes_.size() - kModuleHeaderSize; }

 private:
  std::vector<unsigned char> bytes_;  // at least kModuleHeaderSize long
};

// Reads the payload of the packaged module `assetName` with one AAsset_read of
// everything but the trailer. Nothing (a missing module) when the asset cannot be opened,
// is shorter than header and trailer together, is too long for one read, or the read
// returns fewer bytes than asked for. May throw std::bad_alloc.
std::optional<ModulePayload> readModulePayload(AAssetManager* assets, const char* assetName);

// A module file's permission bits: read-only for everyone (Android 14 refuses to load a
// dex file that its app can write).
constexpr mode_t kModuleFileMode = 0444;

// Makes `path` hold exactly `size` bytes of `data`, with mode kModuleFileMode. A file
// that already holds them with that mode is left as it is: nothing is written, flushed or
// renamed, and no lock is taken. Otherwise a whole file replaces it (base/atomic_file.h):
// on any failure whatever was at `path` stays as it was, and the result is false. Writers
// in this process and in others never wait for one another; first, the temporary files
// that a writer killed part way left in the directory are removed. May throw
// std::bad_alloc.
bool installModuleFile(const std::string& path, const unsigned char* data, size_t size);

}  // namespace vemo::loader
