#include "loader/module_files.h"

#include <cerrno>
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

namespace {

// Writes made without the directory's lock: one holder's removal of stale temporaries
// may take this write's temporary for a dead writer's, and the rename then finds it gone.
constexpr int kAttemptsWithoutLock = 3;

// Without the lock (its holder did not let go in time, or the directory cannot be locked)
// the file is still written whole or not at all, as the atomic write needs no lock; only
// the leftovers of killed writers wait for a later write that holds it. A temporary that
// vanished under the rename was removed by a holder, and the write is made again.
bool writeWithoutLock(const std::string& path, const unsigned char* data, size_t size) {
  for (int attempt = 0; attempt < kAttemptsWithoutLock; ++attempt) {
    const files::WriteFailure failure = files::writeFileAtomically(path, data, size, 0444);
    if (failure == files::WriteFailure::kNone) return true;
    if (failure != files::WriteFailure::kReplaceTarget || errno != ENOENT) return false;
  }
  return false;
}

}  // namespace

bool writeModuleFile(const std::string& path, const unsigned char* data, size_t size) {
  // Every writer of a module file holds the directory's lock while a temporary file of
  // its own may stand beside it, so one found now is a dead writer's.
  const files::DirectoryLock lock(path);
  if (lock.held()) {
    files::removeStaleTemporaries(path);
    return files::writeFileAtomically(path, data, size, 0444) == files::WriteFailure::kNone;
  }
  return writeWithoutLock(path, data, size);
}

}  // namespace vemo::loader
