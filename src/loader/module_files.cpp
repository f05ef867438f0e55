#include "loader/module_files.h"

#include "base/atomic_file.h"
#include "base/file_compare.h"

namespace vemo::loader {
namespace {

// The payload size of the open asset; nothing when its length cannot be a packaged
// module's: shorter than header and trailer, or longer than one read (or one Java array)
// can hold, which is treated the same rather than read in part.
std::optional<size_t> payloadSizeOf(AAsset* asset) {
  const off_t length = AAsset_getLength(asset);
  if (length < 0 || static_cast<unsigned long long>(length) > kLargestModuleAsset) return std::nullopt;
  return payloadSize(static_cast<size_t>(length));
}

// Reads exactly `count` bytes; a shorter read is a failure.
bool readExactly(AAsset* asset, unsigned char* into, size_t count) {
  return AAsset_read(asset, into, count) == static_cast<int>(count);
}

}  // namespace

std::optional<ModulePayload> readModulePayload(AAssetManager* assets, const char* assetName) {
  ScopedAsset asset(AAssetManager_open(assets, assetName, AASSET_MODE_UNKNOWN));
  if (!asset) return std::nullopt;
  const std::optional<size_t> size = payloadSizeOf(asset.get());
  if (!size) return std::nullopt;
  std::vector<unsigned char> bytes(kModuleHeaderSize + *size);
  if (!readExactly(asset.get(), bytes.data(), bytes.size())) return std::nullopt;
  return ModulePayload(std::move(bytes));
}

std::optional<ModuleAssetSource> ModuleAssetSource::open(AAssetManager* assets, const char* assetName) {
  ScopedAsset asset(AAssetManager_open(assets, assetName, AASSET_MODE_UNKNOWN));
  if (!asset) return std::nullopt;
  const std::optional<size_t> size = payloadSizeOf(asset.get());
  if (!size) return std::nullopt;
  return ModuleAssetSource(assets, assetName, std::move(asset), *size);
}

const unsigned char* ModuleAssetSource::next(size_t count) {
  if (!asset_ || count > payloadSize_ - served_) return nullptr;
  // The header comes with the first piece and is dropped.
  const size_t skipped = started_ ? 0 : kModuleHeaderSize;
  if (buffer_.size() < skipped + count) buffer_.resize(skipped + count);
  started_ = true;
  if (!readExactly(asset_.get(), buffer_.data(), skipped + count)) {
    asset_.reset();  // every later call fails too
    return nullptr;
  }
  served_ += count;
  return buffer_.data() + skipped;
}

bool ModuleAssetSource::restart() {
  if (asset_ && !started_) return true;
  std::optional<ModuleAssetSource> reopened = open(assets_, assetName_);
  // An asset does not change while the app runs; one that now reads otherwise is not used.
  if (!reopened || reopened->payloadSize_ != payloadSize_) {
    asset_.reset();
    return false;
  }
  asset_ = std::move(reopened->asset_);
  served_ = 0;
  started_ = false;
  return true;
}

Installed installModuleFile(const std::string& path, files::ByteSource& payload, size_t size) {
  // Only a killed writer's leftovers go; the temporary file of a writer at work, in this
  // process or another, stays, and so does every file of the app's.
  files::removeStaleTemporaries(path);
  // The usual start: the file of an earlier start already holds this payload.
  switch (files::compareFile(path, payload, size, kModuleFileMode)) {
    case files::Comparison::kHolds:
      return Installed::kInPlace;
    case files::Comparison::kSourceFailed:
      return Installed::kNoPayload;
    case files::Comparison::kDiffers:
      break;
  }
  switch (files::writeFileAtomically(path, payload, size, kModuleFileMode)) {
    case files::WriteFailure::kNone:
      return Installed::kInPlace;
    case files::WriteFailure::kReadSource:
      return Installed::kNoPayload;
    default:
      return Installed::kNotReplaced;
  }
}

bool installModuleFile(const std::string& path, const unsigned char* data, size_t size) {
  files::MemorySource payload(data, size);
  return installModuleFile(path, payload, size) == Installed::kInPlace;
}

}  // namespace vemo::loader
