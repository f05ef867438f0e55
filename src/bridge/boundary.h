// The one rule at the boundary: no C++ exception leaves a native of NativeUtils, a plain
// export that takes a JNIEnv*, or JNI_OnUnload. Each of them is one statement that hands its
// whole work to one of two guards, chosen by who the caller is:
//
//   return vemo::nativeEntry(env, failure, [&] { ... });   a native: answers Java
//   return vemo::exportEntry(failure, [&] { ... });        an export: answers native code
//
// (without `failure` where the body returns nothing). When the body throws, the entry
// returns `failure` instead. A Java exception that the body left pending stays pending;
// the body itself must not call JNI with one pending (see the failure rule in
// java_values.h).
//
// Who raises: an exception of the library's own goes back to Java only. nativeEntry
// reports a body that ran out of native memory (std::bad_alloc, std::length_error) to its
// env as an OutOfMemoryError, where nothing is pending yet and the VM can still make one.
// exportEntry has no env to raise into: a plain export, and JNI_OnUnload, which runs with no
// Java caller, report every failure by their result alone (what a failing JNI function left
// pending stays as that function left it):
//
//   JNIEXPORT jbyteArray JNICALL Java_com_qlmx_jni_NativeUtils_EncodeTea(JNIEnv* env, jclass,
//                                                                     jbyteArray data) {
//     return vemo::nativeEntry(env, nullptr, [&] { return encryptArray(env, data); });
//   }
//
//   jbyteArray VemoCard1GH5DS8A(JNIEnv* env, jbyteArray plaintext) {
//     return vemo::exportEntry(nullptr, [&] { return encryptArray(env, plaintext); });
//   }
//
// A native that shares its work with an export calls the work, not the export, so that it
// keeps its OutOfMemoryError. A native may guard a step of its own with nativeEntry too
// (init loads each module under its own guard). What the compiler cannot see, that every
// entry is of this shape and takes the guard of its kind, the test surface_entry_shape
// checks.
#pragma once

#include <jni.h>

#include <type_traits>
#include <utility>

namespace vemo {

// Called from a catch block of nativeEntry; gives the VM what it should know of the C++
// exception being handled: an OutOfMemoryError for exhausted memory, nothing for the rest.
// Never throws.
void reportCaughtException(JNIEnv* env) noexcept;

// A native's guard: runs `body` and returns what it returns, or `failure` when it throws.
template <typename Body>
auto nativeEntry(JNIEnv* env, std::invoke_result_t<Body&> failure, Body&& body) noexcept
    -> std::invoke_result_t<Body&> {
  try {
    return body();
  } catch (...) {
    reportCaughtException(env);
    return failure;
  }
}

// A native's guard for a body that returns nothing; when it throws, the native returns.
template <typename Body>
void nativeEntry(JNIEnv* env, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    reportCaughtException(env);
  }
}

// An export's guard: runs `body` and returns what it returns, or `failure` when it throws.
template <typename Body>
auto exportEntry(std::invoke_result_t<Body&> failure, Body&& body) noexcept -> std::invoke_result_t<Body&> {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

// An export's guard for a body that returns nothing; when it throws, the export returns.
template <typename Body>
void exportEntry(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace vemo
