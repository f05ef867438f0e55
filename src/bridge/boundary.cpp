#include "bridge/boundary.h"

#include <new>
#include <stdexcept>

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
  // Any other exception is the library's own failure: the entry's failure result is the
  // whole report, and a Java exception already pending stays so.
  //
  // A length beyond what a std::string or std::vector can hold (std::length_error; in a
  // 32-bit process a std::string holds at most 1,073,741,823 bytes, less than the longest
  // Java array) is reported as exhausted memory too, as the VM itself reports an array
  // longer than it can make ("Requested array size exceeds VM limit"): otherwise a caller
  // would take the failure result for an empty answer.
  try {
    throw;
  } catch (const std::bad_alloc&) {
    reportExhaustedMemory(env);
  } catch (const std::length_error&) {
    reportExhaustedMemory(env);
  } catch (...) {
  }
}

}  // namespace vemo
