#include "loader/module_loader.h"

#include <android/asset_manager_jni.h>
#include <android/log.h>
#include <sys/system_properties.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "base/scoped_jni.h"
#include "base/utf8.h"
#include "bridge/host_classes.h"
#include "bridge/java_values.h"
#include "loader/module_files.h"

namespace vemo::loader {
namespace {

// Room for every local reference one load makes (about twenty) plus the one that the
// splice's copy loop holds at a time.
constexpr jint kFrameCapacity = 32;

// Calls a method that returns an object, looked up on the object's own class. Null when
// the method is missing or throws (the exception stays pending) and when it returns null;
// ExceptionCheck tells the two apart where a null result is acceptable.
template <typename... Args>
jobject callObjectMethod(JNIEnv* env, jobject object, const char* name, const char* signature, Args... args) {
  jclass type = env->GetObjectClass(object);
  jmethodID method = env->GetMethodID(type, name, signature);
  if (method == nullptr) return nullptr;
  jobject result = env->CallObjectMethod(object, method, args...);
  if (env->ExceptionCheck()) return nullptr;
  return result;
}

// What both ways in need from the context: the app class loader and the module directory.
struct ModuleSite {
  jobject appLoader = nullptr;
  jstring directory = nullptr;  // the ".dex" directory's absolute path, as Java gave it
};

bool findModuleSite(JNIEnv* env, jobject context, ModuleSite& site) {
  site.appLoader = callObjectMethod(env, context, "getClassLoader", "()Ljava/lang/ClassLoader;");
  if (site.appLoader == nullptr) return false;
  // The loader that sees the app's classes, for native callers on threads of their own.
  if (!host::rememberAppClassLoader(env, site.appLoader)) return false;
  jstring name = env->NewStringUTF(".dex");
  if (name == nullptr) return false;
  jobject directory = callObjectMethod(env, context, "getDir", "(Ljava/lang/String;I)Ljava/io/File;", name, jint{0});
  if (directory == nullptr) return false;
  site.directory = static_cast<jstring>(callObjectMethod(env, directory, "getAbsolutePath", "()Ljava/lang/String;"));
  return site.directory != nullptr;
}

// The module file's path in both forms it travels in.
struct ModuleFilePath {
  std::string onDisk;    // standard UTF-8, for open, rename and the rest
  std::string forJava;   // the same as modified UTF-8, for NewStringUTF
};

// The module directory's path followed by `moduleFileName`. The file system takes paths
// in standard UTF-8, while Java gives modified UTF-8, which writes a character beyond
// U+FFFF as two surrogate halves (a directory of that name does not exist); ART's four-byte
// form of such a character is taken as well (base/utf8.h). Nothing when
// the characters cannot be had (an exception is pending) or the path cannot be written in
// standard UTF-8: a U+0000 would cut it short, a lone surrogate half has no form there.
std::optional<ModuleFilePath> moduleFilePath(JNIEnv* env, jstring directory, const char* moduleFileName) {
  const std::optional<SecretString> javaDirectory = utfBytes(env, directory);
  if (!javaDirectory) return std::nullopt;
  std::optional<std::string> onDisk = utf8::standardFromModified(javaDirectory->view());
  if (!onDisk) return std::nullopt;
  *onDisk += moduleFileName;
  std::optional<std::string> forJava = utf8::modifiedFromStandard(*onDisk);
  if (!forJava) return std::nullopt;  // a module file name that is not UTF-8
  return ModuleFilePath{std::move(*onDisk), std::move(*forJava)};
}

AAssetManager* assetManagerOf(JNIEnv* env, jobject context) {
  jobject assets = callObjectMethod(env, context, "getAssets", "()Landroid/content/res/AssetManager;");
  if (assets == nullptr) return nullptr;
  return AAssetManager_fromJava(env, assets);
}

// Copies `count` elements of `from` into `to` from index `offset` on. Each element's
// reference is dropped once stored, so an array of any length needs one reference slot.
bool copyElements(JNIEnv* env, jobjectArray from, jsize count, jobjectArray to, jsize offset) {
  for (jsize i = 0; i < count; ++i) {
    ScopedLocalRef<jobject> element(env, env->GetObjectArrayElement(from, i));
    if (env->ExceptionCheck()) return false;
    env->SetObjectArrayElement(to, offset + i, element.get());
    if (env->ExceptionCheck()) return false;
  }
  return true;
}

// Replaces the app path list's element array by the module loader's elements followed by
// the app's. The module loader's own path list is left as it is.
//
// Reading the app's array and storing the longer one is a read-modify-write: two splices
// at once would each start from the same array and the later store would drop the other's
// elements. So it runs under the app path list's monitor, which also keeps out Java code
// that synchronizes on the path list, and other copies of this library. Every lookup that
// may load a class (and so run Java code) is done before the monitor is entered.
void splice(JNIEnv* env, jobject moduleLoader, jobject appLoader) {
  jclass loaderType = env->FindClass("dalvik/system/BaseDexClassLoader");
  if (loaderType == nullptr) return;
  jfieldID pathListField = env->GetFieldID(loaderType, "pathList", "Ldalvik/system/DexPathList;");
  if (pathListField == nullptr) return;
  jclass pathListType = env->FindClass("dalvik/system/DexPathList");
  if (pathListType == nullptr) return;
  jfieldID elementsField = env->GetFieldID(pathListType, "dexElements", "[Ldalvik/system/DexPathList$Element;");
  if (elementsField == nullptr) return;
  jclass elementType = env->FindClass("dalvik/system/DexPathList$Element");
  if (elementType == nullptr) return;
  // A class loader of another kind has no such field; reading it there is undefined.
  if (!env->IsInstanceOf(moduleLoader, loaderType) || !env->IsInstanceOf(appLoader, loaderType)) return;

  jobject modulePathList = env->GetObjectField(moduleLoader, pathListField);
  jobject appPathList = env->GetObjectField(appLoader, pathListField);
  if (modulePathList == nullptr || appPathList == nullptr) return;
  auto moduleElements = static_cast<jobjectArray>(env->GetObjectField(modulePathList, elementsField));
  if (moduleElements == nullptr) return;
  const jsize moduleCount = env->GetArrayLength(moduleElements);

  ScopedMonitor appPathListLock(env, appPathList);
  if (!appPathListLock.ok()) return;
  auto appElements = static_cast<jobjectArray>(env->GetObjectField(appPathList, elementsField));
  if (appElements == nullptr) return;
  const jsize appCount = env->GetArrayLength(appElements);
  if (moduleCount > INT_MAX - appCount) return;
  jobjectArray spliced = env->NewObjectArray(moduleCount + appCount, elementType, nullptr);
  if (spliced == nullptr) return;
  if (!copyElements(env, moduleElements, moduleCount, spliced, 0)) return;
  if (!copyElements(env, appElements, appCount, spliced, moduleCount)) return;
  env->SetObjectField(appPathList, elementsField, spliced);
}

}  // namespace

void loadModuleFile(JNIEnv* env, jobject context, const char* assetName, const char* moduleFileName) {
  if (context == nullptr || assetName == nullptr || moduleFileName == nullptr) return;
  ScopedLocalFrame frame(env, kFrameCapacity);
  if (!frame.ok()) return;
  ModuleSite site;
  if (!findModuleSite(env, context, site)) return;
  const std::optional<ModuleFilePath> modulePath = moduleFilePath(env, site.directory, moduleFileName);
  if (!modulePath) return;
  AAssetManager* assets = assetManagerOf(env, context);
  if (assets == nullptr) return;
  {
    std::optional<ModuleAssetSource> payload = ModuleAssetSource::open(assets, assetName);
    if (!payload) return;
    // When the file cannot be replaced, the one already there (whole, since it was
    // written the same way) is what the class loader below loads.
    if (installModuleFile(modulePath->onDisk, *payload, payload->payloadSize()) == Installed::kNoPayload) return;
  }

  jstring dexPath = env->NewStringUTF(modulePath->forJava.c_str());
  if (dexPath == nullptr) return;
  jclass dexLoaderType = env->FindClass("dalvik/system/DexClassLoader");
  if (dexLoaderType == nullptr) return;
  jmethodID constructor = env->GetMethodID(
      dexLoaderType, "<init>", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/ClassLoader;)V");
  if (constructor == nullptr) return;
  jobject moduleLoader = env->NewObject(dexLoaderType, constructor, dexPath, site.directory,
                                        static_cast<jstring>(nullptr), site.appLoader);
  if (moduleLoader == nullptr) return;
  splice(env, moduleLoader, site.appLoader);
}

void loadModuleInMemory(JNIEnv* env, jobject context, const char* assetName) {
  if (context == nullptr) return;
  ScopedLocalFrame frame(env, kFrameCapacity);
  if (!frame.ok()) return;
  ModuleSite site;
  if (!findModuleSite(env, context, site)) return;
  AAssetManager* assets = assetManagerOf(env, context);
  if (assets == nullptr) return;
  jbyteArray module = nullptr;
  {
    const std::optional<ModulePayload> payload = readModulePayload(assets, assetName);
    if (!payload) return;
    module = newByteArray(env, payload->data(), static_cast<jsize>(payload->size()));
    if (module == nullptr) return;
  }

  const std::optional<host::ShellClassLoader> shellType = host::ShellClassLoader::find(env);
  if (!shellType) return;
  jobject resourcePath = callObjectMethod(env, context, "getPackageResourcePath", "()Ljava/lang/String;");
  if (env->ExceptionCheck()) return;  // a null path is handed on as it is
  jobject shellLoader = shellType->newInstance(env, context, resourcePath, site.directory, site.appLoader, module);
  if (shellLoader == nullptr) return;
  splice(env, shellLoader, site.appLoader);
}

int platformLevel() {
  // Zero-filled with "0" first: a lookup that writes nothing still reads as 0.
  char value[128] = {'0'};
  __system_property_get("ro.build.version.sdk", value);
  errno = 0;
  char* end = nullptr;
  const long level = std::strtol(value, &end, 10);
  if (end == value || errno == ERANGE || level < INT_MIN || level > INT_MAX) return 0;
  return static_cast<int>(level);
}

void logPlatformLevel() {
  __android_log_print(ANDROID_LOG_DEBUG, "VEMOCPP", "Android sdk_verison = %d", platformLevel());
}

}  // namespace vemo::loader
