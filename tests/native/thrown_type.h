// What native code of an app can know of an exception that libvemoCpp.so threw, whichever
// C++ runtime each of them carries.
//
// With the NDK's static runtime (c++_static) the library and its caller each hold a private
// copy of libc++, and with it their own type_info objects for std::invalid_argument,
// std::bad_alloc and the rest. libc++ compares type_info objects by address on every ELF
// target, Android's included (<typeinfo>, _LIBCPP_TYPEINFO_COMPARISON_IMPLEMENTATION 1,
// "Unique"; the NDK keeps that default, android/ndk#1513, and its maintainers explain it in
// android/ndk#1091: RTTI relies on typeinfo objects being exactly equal, the same address),
// so a handler by type in the caller never matches the library's exception: only
// catch (...) catches it. The exception's own header still names its type, which the
// caller's runtime hands out in that handler.
#ifndef VEMO_TESTS_NATIVE_THROWN_TYPE_H
#define VEMO_TESTS_NATIVE_THROWN_TYPE_H

#include <cxxabi.h>

#include <string>
#include <typeinfo>

namespace vemo::testing {

// True where a handler by type in this program matches an exception of the same type that
// another library with its own copy of the runtime threw: libstdc++ compares type_info
// objects by their names (the GCC build), libc++ by address (the builds that stand in for
// the Android ABIs, as on Android).
#if defined(_LIBCPP_TYPEINFO_COMPARISON_IMPLEMENTATION) && _LIBCPP_TYPEINFO_COMPARISON_IMPLEMENTATION == 1
inline constexpr bool kHandlersByTypeMatchAcrossRuntimes = false;
#else
inline constexpr bool kHandlersByTypeMatchAcrossRuntimes = true;
#endif

// Inside catch (...): the mangled name of the caught exception's type ("St9bad_alloc"),
// as the exception names it, whichever runtime threw it; empty for a foreign exception.
inline std::string caughtTypeName() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type == nullptr ? std::string() : std::string(type->name());
}

// The mangled name of the type that call() throws, or empty if it returns.
template <typename Call>
std::string thrownTypeName(Call call) {
  try {
    call();
  } catch (...) {
    return caughtTypeName();
  }
  return std::string();
}

}  // namespace vemo::testing

#endif  // VEMO_TESTS_NATIVE_THROWN_TYPE_H
