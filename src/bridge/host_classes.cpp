#include "bridge/host_classes.h"

namespace vemo::host {
namespace {

constexpr char kMd5UtilClass[] = "com/qlmx/encryption/md5/MD5Util";
constexpr char kStringToString[] = "(Ljava/lang/String;)Ljava/lang/String;";

constexpr char kSm4UtilClass[] = "com/qlmx/encryption/sm4/SM4Util";
constexpr char kThreeArrays[] = "([B[B[B)[B";
constexpr char kTwoArrays[] = "([B[B)[B";

constexpr char kShellClassLoaderClass[] = "com/qlmx/jni/ShellClassLoader";
constexpr char kShellClassLoaderConstructor[] =
    "(Landroid/content/Context;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/ClassLoader;[B)V";

// Calls the static SM4Util method `name` with `arrays`, passed on unchanged and in order.
template <typename... Arrays>
jbyteArray callSm4Util(JNIEnv* env, const char* name, const char* signature, Arrays... arrays) {
  jclass sm4Util = env->FindClass(kSm4UtilClass);
  if (sm4Util == nullptr) return nullptr;
  jmethodID method = env->GetStaticMethodID(sm4Util, name, signature);
  if (method == nullptr) return nullptr;
  return static_cast<jbyteArray>(env->CallStaticObjectMethod(sm4Util, method, arrays...));
}

}  // namespace

std::optional<Md5Util> Md5Util::find(JNIEnv* env) {
  jclass type = env->FindClass(kMd5UtilClass);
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
  jclass type = env->FindClass(kShellClassLoaderClass);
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
