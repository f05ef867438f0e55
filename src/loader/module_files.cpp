#include "loader/module_files.h"

#include <climits>

#include "base/atomic_file.h"
#include "base/scoped_asset.h"

namespace vemo::loader {

std::optional<ModulePayload> readModulePayload(AAssetManager* assets, const char* assetName) {
  ScopedAsset asset(AAssetManager_open(assets, assetName, AASSET_MODE_UNKNOWN));
  if (!asset) return std::nullopt;
  const off_t length = AAsset_getLength(asset.get());
  // Shorter than header and trailer: not a packaged module. Longer than one read (or one
  // Java array) can hold: treated the same, rather than read in part.
  if (length < 0 || !payloadSize(static_cast<size_t>(length))) return std::nullopt;
  if (length - static_cast<off_t>(kModuleTrailerSize) > INT_MAX) return std::nullopt;
  const size_t wanted = static_cast<size_t>(length) - kModuleTrailerSize;
  std::vector<unsigned char> bytes(wanted);
  if (AAsset_read(asset.get(), bytes.data(), wanted) != static_cast<int>(wanted)) return std::nullopt;
  return ModulePayload(std::move(bytes));
}

bool writeModuleFile(const std::string& path, const unsigned char* data, size_t size) {
  // Every writer of a module file holds the directory's lock while a temporary file of
  // its own may stand beside it, so one found now is a dead writer's. Without the lock
  // (the directory cannot be locked) the leftovers wait for a later write.
  const files::DirectoryLock lock(path);
  if (lock.held()) files::removeStaleTemporaries(path);
  return files::writeFileAtomically(path, data, size, 0444) == files::WriteFailure::kNone;
}

}  // namespace vemo::loader
