// The file side of the module loader, free of JNI: taking a module's payload out of its
// packaged asset (format in module_format.h), and writing it to the module file so that a
// reader never sees half a module, or leaving the file alone when it holds the payload.
#pragma once

#include <android/asset_manager.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_source.h"
#include "base/scoped_asset.h"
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

// The payload of the packaged module `assetName`, read from the asset a piece at a time
// (base/byte_source.h), so that comparing a module file with it, or writing one from it,
// never holds the whole module in memory. The first read takes the header together with
// the first piece, so that a payload of one piece is read as readModulePayload reads it:
// in one AAsset_read. A read that returns fewer bytes than asked for fails the pass, as a
// short read makes the module missing there; the trailer is never read.
class ModuleAssetSource final : public files::ByteSource {
 public:
  // Nothing (a missing module) when the asset cannot be opened or its length cannot be a
  // packaged module's, as for readModulePayload. `assets` and `assetName` must outlive the
  // source, which opens the asset again on a restart.
  static std::optional<ModuleAssetSource> open(AAssetManager* assets, const char* assetName);

  size_t payloadSize() const { return payloadSize_; }
  const unsigned char* next(size_t count) override;
  // Opens the asset again when any of it has been read.
  bool restart() override;

 private:
  ModuleAssetSource(AAssetManager* assets, const char* assetName, ScopedAsset asset, size_t payloadSize)
      : assets_(assets), assetName_(assetName), asset_(std::move(asset)), payloadSize_(payloadSize) {}

  AAssetManager* assets_;
  const char* assetName_;
  ScopedAsset asset_;
  size_t payloadSize_;
  size_t served_ = 0;  // payload bytes handed out since the asset was opened
  bool started_ = false;
  std::vector<unsigned char> buffer_;
};

// A module file's permission bits: read-only for everyone (Android 14 refuses to load a
// dex file that its app can write).
constexpr mode_t kModuleFileMode = 0444;

enum class Installed {
  kInPlace,      // `path` holds the payload: it did already, or it was written
  kNotReplaced,  // the payload could not be written; whatever was at `path` stays
  kNoPayload,    // the payload could not be read (a missing module); `path` as it was
};

// Makes `path` hold exactly the `size` bytes of `payload`, with mode kModuleFileMode. A
// file that already holds them with that mode is left as it is: nothing is written,
// flushed or renamed, and no lock is taken. Otherwise a whole file replaces it
// (base/atomic_file.h): on any failure whatever was at `path` stays as it was. Writers in
// this process and in others never wait for one another; first, the temporary files that
// a writer killed part way left in the directory are removed. May throw std::bad_alloc.
Installed installModuleFile(const std::string& path, files::ByteSource& payload, size_t size);

// The same for bytes in memory: true when `path` holds them afterwards.
bool installModuleFile(const std::string& path, const unsigned char* data, size_t size);

}  // namespace vemo::loader
