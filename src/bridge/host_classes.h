// The host SDK's own Java classes that the library calls by name, outside the library:
// com.qlmx.encryption.md5.MD5Util (request signature), com.qlmx.encryption.sm4.SM4Util
// (SM4 bridge) and com.qlmx.jni.ShellClassLoader (in-memory module loading). Their class
// names and method signatures are written here and nowhere else in the library; an app
// keeps exactly these through its shrinker rules.
//
// Each call looks the class and method up afresh, by name, through the caller's class
// loader (which the module loader may have changed since the last call). Every lookup and
// call is checked: on a failure the result is null and the Java exception
// (NoClassDefFoundError, NoSuchMethodError, whatever the method threw, OutOfMemoryError)
// is left pending for the Java caller.
//
// Threads the app attached itself: FindClass picks its class loader from the Java method
// that called into native code, and a thread that native code attached with
// AttachCurrentThread has none, so there it starts from the system class loader, which on
// Android never sees the app's classes (Android's "JNI tips", "FAQ: Why didn't FindClass
// find my class?"; ART's art/runtime/jni/jni_internal.cc, GetClassLoader). Where the lookup
// by name fails on such a thread (FindClass does not find com.qlmx.jni.NativeUtils there
// either), the class is loaded with ClassLoader.loadClass through the app class loader that
// init, init3 or loadDex was last given, which the page advises: "cache a reference to the
// ClassLoader object somewhere handy, and issue loadClass calls directly". On every other
// thread the lookup by name decides, as it always did.
#pragma once

#include <jni.h>

#include <optional>

namespace vemo::host {

// Remembers `appLoader` (the app class loader of a context that init, init3 or loadDex
// was given) for the lookups on threads the app attached itself, in place of the one
// remembered before. Held as a weak global reference, so it keeps neither the loader nor
// the app's classes alive. Null changes nothing. False, with an OutOfMemoryError pending,
// when the reference cannot be made.
bool rememberAppClassLoader(JNIEnv* env, jobject appLoader);

// Drops the remembered app class loader (the library is being unloaded). Nothing for a
// null `vm` or a thread it does not know.
void forgetAppClassLoader(JavaVM* vm);

// MD5Util's two static String -> String methods, looked up together.
class Md5Util {
 public:
  // Looks up the class, then hexToString, then stringMD5; nothing when one is missing.
  static std::optional<Md5Util> find(JNIEnv* env);

  // The method's result; null when it returned null or threw (then with its exception
  // pending; ExceptionCheck tells the two apart).
  jstring hexToString(JNIEnv* env, jstring text) const;
  jstring stringMD5(JNIEnv* env, jstring text) const;

 private:
  Md5Util(jclass type, jmethodID hexToString, jmethodID stringMD5)
      : type_(type), hexToString_(hexToString), stringMD5_(stringMD5) {}
  jclass type_;
  jmethodID hexToString_;
  jmethodID stringMD5_;
};

// SM4Util.encrypt or decrypt (data, key, iv): the method's result, returned unchanged.
jbyteArray sm4UtilCbc(JNIEnv* env, bool encrypt, jbyteArray data, jbyteArray key, jbyteArray iv);

// SM4Util.encryptECB or decryptECB (data, key): the method's result, returned unchanged.
jbyteArray sm4UtilEcb(JNIEnv* env, bool encrypt, jbyteArray data, jbyteArray key);

// ShellClassLoader's one constructor, looked up before the caller gathers its arguments.
class ShellClassLoader {
 public:
  // Looks up the class and the constructor; nothing when either is missing.
  static std::optional<ShellClassLoader> find(JNIEnv* env);

  // new ShellClassLoader(context, packageResourcePath, moduleDirectory, null, parent,
  // module): a dalvik.system.BaseDexClassLoader whose path list holds the module's
  // elements. Null when the constructor throws.
  jobject newInstance(JNIEnv* env, jobject context, jobject packageResourcePath, jstring moduleDirectory,
                      jobject parent, jbyteArray module) const;

 private:
  ShellClassLoader(jclass type, jmethodID constructor) : type_(type), constructor_(constructor) {}
  jclass type_;
  jmethodID constructor_;
};

}  // namespace vemo::host
