// An asset of the app's APK, closed with AAsset_close at the end of the scope.
//
//   ScopedAsset asset(AAssetManager_open(assets, name, AASSET_MODE_UNKNOWN));
//   if (!asset) return std::nullopt;                  // no such asset
//   AAsset_read(asset.get(), buffer, size);
#pragma once

#include <android/asset_manager.h>

#include <memory>

namespace vemo {

struct AssetCloser {
  void operator()(AAsset* asset) const { AAsset_close(asset); }
};
using ScopedAsset = std::unique_ptr<AAsset, AssetCloser>;

}  // namespace vemo
