#include "loader/module_files.h"

#include <climits>

#include "base/atomic_file.h"
#include "base/file_compare.h"
#include "base/scoped_asset.h"

namespace vemo::loader {

std::optional<ModulePayload> readModulePayload(AAssetManager* assets, const char* assetName) {
  ScopedAsset asset(AAssetManager_open(assets, assetName, AASSET_MODE_UNKNOWN));
  if (!asset) return std::nullopt;
  const off_t length = AAsset_getLength(asset.get());
  // Shorter than header and trailer: not a packaged module. Longer than one read (or one
  // Java array) can hold: treated the same, rather than read in part.
  if (length < 0 || !payloadSize(static_cast<size_t>(length))) return std::nullopt;
  if (static_cast<unsigned long long>(length) > kLargestModuleAsset) return std::nullopt;
  const size_t wanted = static_cast<size_t>(length) - kModuleTrailerSize;
  std::vector<unsigned char> bytes(wanted);
  if (AAsset_read(asset.get(), bytes.data(), wanted) != static_cast<int>(wanted)) return std::nullopt;
  return ModulePayload(std::move(bytes));
}

bool installModuleFile(const std::string& path, const unsigned char* data, size_t size) {
  // Only a killed writer's leftovers go; the temporary file of a writer at work, in this
  // process or another, stays, and so does every file of the app's.
  files::removeStaleTemporaries(path);
  // The usual start: the file of an earlier start already holds this payload.
  if (files::fileHolds(path, data, size, kModuleFileMode)) return true;
  return files::writeFileAtomically(path, data, size, kModuleFileMode) == files::WriteFailure::kNone;
}

}  // namespace vemo::loader
