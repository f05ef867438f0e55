// Desktop stand-in: the native asset manager of a Java android.content.res.AssetManager.
#pragma once

#include <jni.h>

#include <android/asset_manager.h>

#ifdef __cplusplus
extern "C" {
#endif

// The native manager for the Java object, read from its fields `root` and
// `maxReadBytes`. It stays valid for the life of the process. Null for a null object;
// also null, with the JNI exception left pending, when the object lacks those fields.
AAssetManager* AAssetManager_fromJava(JNIEnv* env, jobject assetManager);

#ifdef __cplusplus
}
#endif
