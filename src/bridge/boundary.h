// The one rule at the Java boundary: no C++ exception leaves a native method or an export
// that takes a JNIEnv*. Every such entry (and JNI_OnUnload) is one statement, its whole
// work inside the lambda it hands to vemo::entry:
//
//   JNIEXPORT jbyteArray JNICALL Java_com_qlmx_jni_NativeUtils_EncodeTea(JNIEnv* env, jclass,
//                                                                     jbyteArray data) {
//     return vemo::entry(env, nullptr, [&] { return encryptArray(env, data); });
//   }
//
// When the body throws, the entry returns its failure result instead. A Java exception
// that the body left pending stays pending; the body itself must not call JNI with one
// pending (see the failure rule in java_values.h). When the body ran out of native memory
// (std::bad_alloc) and nothing is pending yet, an OutOfMemoryError is left pending too,
// where the VM can still make one. The test surface_entry_shape fails on an entry of any
// other shape.
#pragma once

#include <jni.h>

#include <type_traits>
#include <utility>

namespace vemo {

// Called from a catch block of entry; gives the VM what it should know of the C++
// exception being handled: an OutOfMemoryError for std::bad_alloc, nothing for the rest.
// `env` is null where no Java caller waits (JNI_OnUnload). Never throws.
void reportCaughtException(JNIEnv* env) noexcept;

// Runs `body` and returns what it returns, or `failure` when it throws.
template <typename Body>
auto entry(JNIEnv* env, std::invoke_result_t<Body&> failure, Body&& body) noexcept -> std::invoke_result_t<Body&> {
  try {
    return body();
  } catch (...) {
    reportCaughtException(env);
    return failure;
  }
}

// Runs `body`, which returns nothing; when it throws, the entry simply returns.
template <typename Body>
void entry(JNIEnv* env, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    reportCaughtException(env);
  }
}

}  // namespace vemo
