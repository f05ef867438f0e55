// The loader's natives and its export. Running out of memory ends a load quietly, like any
// other failed step.
#include "bridge/boundary.h"
#include "loader/module_loader.h"
#include "vemoCpp/vemoCpp.h"

namespace {

constexpr const char* kRealAsset = "real_encode.qlmx";
constexpr const char* kRealModuleFile = "/qx_real_core.zip";
constexpr const char* kPassportAsset = "passport_encode.qlmx";
constexpr const char* kPassportModuleFile = "/qx_passport_core.zip";

}  // namespace

extern "C" {

void loadDex(JNIEnv* env, void*, jobject context, const char* assetName, const char* moduleFileName) {
  vemo::guardedExportCall([&] { vemo::loader::loadModuleFile(env, context, assetName, moduleFileName); });
}

// The passport module is loaded second, so its elements end up first.
VEMO_EXPORT void Java_com_qlmx_jni_NativeUtils_init(JNIEnv* env, jclass, jobject context) {
  vemo::loader::logPlatformLevel();
  vemo::guardedCall(env, [&] { vemo::loader::loadModuleFile(env, context, kRealAsset, kRealModuleFile); });
  if (env->ExceptionCheck()) return;  // for the Java caller; nothing more may run
  vemo::guardedCall(env, [&] { vemo::loader::loadModuleFile(env, context, kPassportAsset, kPassportModuleFile); });
}

VEMO_EXPORT void Java_com_qlmx_jni_NativeUtils_init3(JNIEnv* env, jclass, jobject context) {
  vemo::loader::logPlatformLevel();
  vemo::guardedCall(env, [&] { vemo::loader::loadModuleInMemory(env, context, kRealAsset); });
}

}  // extern "C"
