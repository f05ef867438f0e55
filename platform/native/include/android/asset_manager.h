// Desktop stand-in for the Android asset interface: the part libvemoCpp uses.
// An asset manager is a directory; an asset is one regular file in it.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AAssetManager AAssetManager;
typedef struct AAsset AAsset;

// Access hints; the stand-in reads every asset the same way.
enum {
  AASSET_MODE_UNKNOWN = 0,
  AASSET_MODE_RANDOM = 1,
  AASSET_MODE_STREAMING = 2,
  AASSET_MODE_BUFFER = 3,
};

// Opens the asset `filename`, relative to the manager's directory. Null for a missing
// file, something that is not a regular file, an absolute name or a name with a ".."
// part. The caller closes the asset with AAsset_close.
AAsset* AAssetManager_open(AAssetManager* manager, const char* filename, int mode);

// The asset's length in bytes.
off_t AAsset_getLength(AAsset* asset);

// Reads up to `count` bytes from the current position; returns the number read, 0 at the
// end of the asset, or a negative value on error. When the Java AssetManager's
// maxReadBytes is not 0, one call returns at most that many bytes.
int AAsset_read(AAsset* asset, void* buffer, size_t count);

void AAsset_close(AAsset* asset);

#ifdef __cplusplus
}
#endif
