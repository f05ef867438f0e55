// The loader's natives and its export. Running out of memory ends a load like any other
// failed step; init then leaves an OutOfMemoryError for its Java caller, loadDex does not.
#include "bridge/boundary.h"
#include "com_qlmx_jni_NativeUtils.h"
#include "loader/module_loader.h"
#include "vemoCpp/vemoCpp.h"

namespace {

constexpr const char* kRealAsset = "real_encode.qlmx";
constexpr const char* kRealModuleFile = "/qx_real_core.zip";
constexpr const char* kPassportAsset = "passport_encode.qlmx";
constexpr const char* kPassportModuleFile = "/qx_passport_core.zip";

// One module's load under its own guard, which reports exhausted memory to Java.
void loadModuleReportingToJava(JNIEnv* env, jobject context, const char* assetName, const char* moduleFileName) {
  return vemo::nativeEntry(env, [&] { vemo::loader::loadModuleFile(env, context, assetName, moduleFileName); });
}

}  // namespace

extern "C" {

void loadDex(JNIEnv* env, void*, jobject context, const char* assetName, const char* moduleFileName) {
  return vemo::exportEntry([&] { vemo::loader::loadModuleFile(env, context, assetName, moduleFileName); });
}

// The passport module is loaded second, so its elements end up first.
// Each module's load is guarded on its own, so a failure of the first still lets the
// second run unless it left an exception pending (an OutOfMemoryError among them: unlike
// the export loadDex, init answers Java).
VEMO_EXPORT void Java_com_qlmx_jni_NativeUtils_init(JNIEnv* env, jclass, jobject context) {
  return vemo::nativeEntry(env, [&] {
    vemo::loader::logPlatformLevel();
    loadModuleReportingToJava(env, context, kRealAsset, kRealModuleFile);
    if (env->ExceptionCheck()) return;  // for the Java caller; nothing more may run
    loadModuleReportingToJava(env, context, kPassportAsset, kPassportModuleFile);
  });
}

VEMO_EXPORT void Java_com_qlmx_jni_NativeUtils_init3(JNIEnv* env, jclass, jobject context) {
  return vemo::nativeEntry(env, [&] {
    vemo::loader::logPlatformLevel();
    vemo::loader::loadModuleInMemory(env, context, kRealAsset);
  });
}

}  // extern "C"
