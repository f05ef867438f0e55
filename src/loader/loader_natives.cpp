// The loader's natives and its export. Running out of memory ends a load quietly, like any
// other failed step.
#include "bridge/boundary.h"
#include "com_qlmx_jni_NativeUtils.h"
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
  vemo::entry(env, [&] { vemo::loader::loadModuleFile(env, context, assetName, moduleFileName); });
}

// The passport module is loaded second, so its elements end up first.
// Each module's load is guarded on its own (loadDex), so a failure of the first still lets
// the second run unless it left an exception pending.
VEMO_EXPORT void Java_com_qlmx_jni_NativeUtils_init(JNIEnv* env, jclass, jobject context) {
  vemo::entry(env, [&] {
    vemo::loader::logPlatformLevel();
    loadDex(env, nullptr, context, kRealAsset, kRealModuleFile);
    if (env->ExceptionCheck()) return;  // for the Java caller; nothing more may run
    loadDex(env, nullptr, context, kPassportAsset, kPassportModuleFile);
  });
}

VEMO_EXPORT void Java_com_qlmx_jni_NativeUtils_init3(JNIEnv* env, jclass, jobject context) {
  vemo::entry(env, [&] {
    vemo::loader::logPlatformLevel();
    vemo::loader::loadModuleInMemory(env, context, kRealAsset);
  });
}

}  // extern "C"
