// A shared library opened with dlopen and closed with dlclose at the end of the scope.
//
//   ScopedLibrary library("libexample.so", RTLD_LAZY);
//   auto* entry = reinterpret_cast<EntryFn>(library.symbol("entry"));
//   if (entry == nullptr) return kUnavailable;   // library missing, or entry missing
//
// Nothing is cached: each owner opens the library anew, and the platform's loader counts
// the opens and closes of owners on other threads.
#pragma once

#include <dlfcn.h>

#include <utility>

namespace vemo {

class ScopedLibrary {
 public:
  ScopedLibrary(const char* name, int flags) : handle_(dlopen(name, flags)) {}
  ~ScopedLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  ScopedLibrary(ScopedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  ScopedLibrary(const ScopedLibrary&) = delete;
  ScopedLibrary& operator=(const ScopedLibrary&) = delete;
  ScopedLibrary& operator=(ScopedLibrary&&) = delete;

  // Null when the library could not be opened.
  void* get() const { return handle_; }
  // The address of `name` in the library; null when the library is not open or lacks it.
  void* symbol(const char* name) const { return handle_ == nullptr ? nullptr : dlsym(handle_, name); }

 private:
  void* handle_;
};

}  // namespace vemo
