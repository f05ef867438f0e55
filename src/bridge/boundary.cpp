#include "bridge/boundary.h"

#include <new>

namespace vemo {
namespace {

// An exhausted native heap is what the VM reports as OutOfMemoryError, so a Java caller
// meets it as it would any other allocation failure. A Java exception already pending (the
// VM's own, from the JNI call that failed) is the better report and stays. When the VM
// cannot make the error either, FindClass or ThrowNew leaves its own exception pending, or
// none, and the failure result alone speaks.
void reportExhaustedMemory(JNIEnv* env) noexcept {
  if (env->ExceptionCheck()) return;
  jclass error = env->FindClass("java/lang/OutOfMemoryError");
  if (error == nullptr) return;
  env->ThrowNew(error, "native memory exhausted in libvemoCpp");
}

}  // namespace

void reportCaughtException(JNIEnv* env) noexcept {
  if (env == nullptr) return;
  // Any other exception is the library's own failure: the entry's failure result is the
  // whole report, and a Java exception already pending stays so.
  try {
    throw;
  } catch (const std::bad_alloc&) {
    reportExhaustedMemory(env);
  } catch (...) {
  }
}

}  // namespace vemo
