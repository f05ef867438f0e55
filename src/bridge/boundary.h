// The one rule at the Java boundary: no C++ exception leaves a native method or an export
// that takes a JNIEnv*. Every such entry runs its body through guardedCall:
//
//   extern "C" VEMO_EXPORT jbyteArray Java_com_qlmx_jni_NativeUtils_EncodeTea(JNIEnv* env, jclass,
//                                                                          jbyteArray data) {
//     return vemo::guardedCall(env, nullptr, [&] { return vemo::codec::encryptArray(env, data); });
//   }
//
// When the body throws, the entry returns its failure result instead. A Java exception
// that the body left pending stays pending; the body itself must not call JNI with one
// pending (see the failure rule in java_values.h). When the body ran out of native memory
// (std::bad_alloc) and nothing is pending yet, an OutOfMemoryError is left pending too,
// where the VM can still make one.
//
// Who raises: an exception of the library's own goes back to Java only. So natives run
// their bodies through guardedCall, and the plain exports, which answer native code of the
// app, through guardedExportCall, which reports every failure by the result alone and
// never raises one (what a failing JNI function left pending stays as it left it). A
// native that shares its work with an export calls the work, not the export, under
// guardedCall.
#pragma once

#include <jni.h>

#include <type_traits>
#include <utility>

namespace vemo {

// Called from a catch block of guardedCall; gives the VM what it should know of the C++
// exception being handled: an OutOfMemoryError for std::bad_alloc, nothing for the rest.
// `env` is null where no Java caller waits (JNI_OnUnload). Never throws.
void reportCaughtException(JNIEnv* env) noexcept;

// Runs `body` and returns what it returns, or `failure` when it throws.
template <typename Body>
auto guardedCall(JNIEnv* env, std::invoke_result_t<Body&> failure, Body&& body) noexcept
    -> std::invoke_result_t<Body&> {
  try {
    return body();
  } catch (...) {
    reportCaughtException(env);
    return failure;
  }
}

// Runs `body`, which returns nothing; when it throws, the entry simply returns.
template <typename Body>
void guardedCall(JNIEnv* env, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    reportCaughtException(env);
  }
}

// The plain exports' guard: runs `body` and returns what it returns, or `failure` when it
// throws; raises no Java exception of its own.
template <typename Body>
auto guardedExportCall(std::invoke_result_t<Body&> failure, Body&& body) noexcept -> std::invoke_result_t<Body&> {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

// The same for an export that returns nothing.
template <typename Body>
void guardedExportCall(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace vemo
