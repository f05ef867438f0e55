#include "bridge/host_classes.h"

#include <cstddef>
#include <mutex>
#include <utility>

namespace vemo::host {
namespace {

constexpr char kNativeUtilsClass[] = "com/qlmx/jni/NativeUtils";

constexpr char kMd5UtilClass[] = "com/qlmx/encryption/md5/MD5Util";
constexpr char kStringToString[] = "(Ljava/lang/String;)Ljava/lang/String;";

constexpr char kSm4UtilClass[] = "com/qlmx/encryption/sm4/SM4Util";
constexpr char kThreeArrays[] = "([B[B[B)[B";
constexpr char kTwoArrays[] = "([B[B)[B";

constexpr char kShellClassLoaderClass[] = "com/qlmx/jni/ShellClassLoader";
constexpr char kShellClassLoaderConstructor[] =
    "(Landroid/content/Context;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/ClassLoader;[B)V";

// The app class loader for threads the app attached itself (rememberAppClassLoader).
// Readers make a local reference of it under the lock, so a writer deletes the reference
// it replaced only once no reader can still be reading it.
std::mutex appLoaderLock;
jweak appLoader = nullptr;

// A new local reference to the remembered app class loader; null when none was remembered
// or it has been collected.
jobject rememberedAppClassLoader(JNIEnv* env) {
  const std::lock_guard<std::mutex> hold(appLoaderLock);
  return appLoader == nullptr ? nullptr : env->NewLocalRef(appLoader);
}

// Whether FindClass on this thread sees the app's classes: it finds the class through
// which the app loaded this library. Not so on a thread the app attached itself.
bool findClassSeesTheApp(JNIEnv* env) {
  jclass nativeUtils = env->FindClass(kNativeUtilsClass);
  if (nativeUtils == nullptr) {
    env->ExceptionClear();
    return false;
  }
  env->DeleteLocalRef(nativeUtils);
  return true;
}

// loader.loadClass(name), `name` written with slashes as FindClass takes it. Null with the
// exception pending when it fails (ClassNotFoundException, OutOfMemoryError).
jclass loadClassThrough(JNIEnv* env, jobject loader, const char* name) {
  char binaryName[64] = {};
  for (size_t i = 0; name[i] != '\0' && i + 1 < sizeof binaryName; ++i) {
    binaryName[i] = name[i] == '/' ? '.' : name[i];
  }
  jmethodID loadClass =
      env->GetMethodID(env->GetObjectClass(loader), "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
  if (loadClass == nullptr) return nullptr;
  jstring javaName = env->NewStringUTF(binaryName);
  if (javaName == nullptr) return nullptr;
  jobject type = env->CallObjectMethod(loader, loadClass, javaName);
  if (env->ExceptionCheck()) return nullptr;
  return static_cast<jclass>(type);
}

// A host class by name: FindClass, as the caller's thread sees the classes; on a thread
// the app attached itself, the remembered app class loader where FindClass fails. Null with
// the exception of the failed lookup pending.
jclass findHostClass(JNIEnv* env, const char* name) {
  jclass type = env->FindClass(name);
  if (type != nullptr) return type;
  jthrowable notFound = env->ExceptionOccurred();
  env->ExceptionClear();
  if (!findClassSeesTheApp(env)) {
    if (jobject loader = rememberedAppClassLoader(env)) return loadClassThrough(env, loader, name);
  }
  // The lookup by name answers for this thread: its exception goes back as it was.
  if (notFound != nullptr) env->Throw(notFound);
  return nullptr;
}

// Calls the static SM4Util method `name` with `arrays`, passed on unchanged and in order.
template <typename... Arrays>
jbyteArray callSm4Util(JNIEnv* env, const char* name, const char* signature, Arrays... arrays) {
  jclass sm4Util = findHostClass(env, kSm4UtilClass);
  if (sm4Util == nullptr) return nullptr;
  jmethodID method = env->GetStaticMethodID(sm4Util, name, signature);
  if (method == nullptr) return nullptr;
  return static_cast<jbyteArray>(env->CallStaticObjectMethod(sm4Util, method, arrays...));
}

}  // namespace

bool rememberAppClassLoader(JNIEnv* env, jobject loader) {
  if (loader == nullptr) return true;
  {
    const std::lock_guard<std::mutex> hold(appLoaderLock);
    if (appLoader != nullptr && env->IsSameObject(appLoader, loader)) return true;
  }
  jweak fresh = env->NewWeakGlobalRef(loader);
  if (fresh == nullptr) return false;
  jweak replaced = nullptr;
  {
    const std::lock_guard<std::mutex> hold(appLoaderLock);
    replaced = std::exchange(appLoader, fresh);
  }
  if (replaced != nullptr) env->DeleteWeakGlobalRef(replaced);
  return true;
}

void forgetAppClassLoader(JavaVM* vm) {
  JNIEnv* env = nullptr;
  if (vm == nullptr || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return;
  jweak forgotten = nullptr;
  {
    const std::lock_guard<std::mutex> hold(appLoaderLock);
    forgotten = std::exchange(appLoader, nullptr);
  }
  if (forgotten != nullptr) env->DeleteWeakGlobalRef(forgotten);
}

std::optional<Md5Util> Md5Util::find(JNIEnv* env) {
  jclass type = findHostClass(env, kMd5UtilClass);
  if (type == nullptr) return std::nullopt;
  jmethodID hexToString = env->GetStaticMethodID(type, "hexToString", kStringToString);
  if (hexToString == nullptr) return std::nullopt;
  jmethodID stringMD5 = env->GetStaticMethodID(type, "stringMD5", kStringToString);
  if (stringMD5 == nullptr) return std::nullopt;
  return Md5Util(type, hexToString, stringMD5);
}

jstring Md5Util::hexToString(JNIEnv* env, jstring text) const {
  return static_cast<jstring>(env->CallStaticObjectMethod(type_, hexToString_, text));
}

jstring Md5Util::stringMD5(JNIEnv* env, jstring text) const {
  return static_cast<jstring>(env->CallStaticObjectMethod(type_, stringMD5_, text));
}

jbyteArray sm4UtilCbc(JNIEnv* env, bool encrypt, jbyteArray data, jbyteArray key, jbyteArray iv) {
  return callSm4Util(env, encrypt ? "encrypt" : "decrypt", kThreeArrays, data, key, iv);
}

jbyteArray sm4UtilEcb(JNIEnv* env, bool encrypt, jbyteArray data, jbyteArray key) {
  return callSm4Util(env, encrypt ? "encryptECB" : "decryptECB", kTwoArrays, data, key);
}

std::optional<ShellClassLoader> ShellClassLoader::find(JNIEnv* env) {
  jclass type = findHostClass(env, kShellClassLoaderClass);
  if (type == nullptr) return std::nullopt;
  jmethodID constructor = env->GetMethodID(type, "<init>", kShellClassLoaderConstructor);
  if (constructor == nullptr) return std::nullopt;
  return ShellClassLoader(type, constructor);
}

jobject ShellClassLoader::newInstance(JNIEnv* env, jobject context, jobject packageResourcePath,
                                      jstring moduleDirectory, jobject parent, jbyteArray module) const {
  return env->NewObject(type_, constructor_, context, packageResourcePath, moduleDirectory,
                        static_cast<jstring>(nullptr), parent, module);
}

}  // namespace vemo::host
