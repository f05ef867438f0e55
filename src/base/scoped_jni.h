// Scoped owners for JNI resources. Each is move-only, has a null-safe get(), and gives
// its resource back in the destructor, so every path out of a function, early returns
// included, releases what it took. (The owners of other resources sit beside this file:
// scoped_fd.h, scoped_library.h, scoped_asset.h.)
//
//   ScopedUtfChars text(env, javaString);
//   if (text.get() == nullptr) return nullptr;   // null string, or out of memory
//   use(text.get(), text.size());
//
// Local references are not wrapped: they end when the native returns to Java (or when a
// ScopedLocalFrame ends). Only a loop over a Java array deletes each element's reference
// (ScopedLocalRef), so a long array cannot overflow the local reference table.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace vemo {

// Modified UTF-8 characters of a Java string, released with ReleaseStringUTFChars.
// get() is null for a null string and when the VM cannot provide the characters.
class ScopedUtfChars {
 public:
  ScopedUtfChars(JNIEnv* env, jstring string)
      : env_(env), string_(string),
        chars_(string == nullptr ? nullptr : env->GetStringUTFChars(string, nullptr)) {}
  ~ScopedUtfChars() {
    if (chars_ != nullptr) env_->ReleaseStringUTFChars(string_, chars_);
  }
  ScopedUtfChars(ScopedUtfChars&& other) noexcept
      : env_(other.env_), string_(other.string_), chars_(std::exchange(other.chars_, nullptr)) {}
  ScopedUtfChars(const ScopedUtfChars&) = delete;
  ScopedUtfChars& operator=(const ScopedUtfChars&) = delete;
  ScopedUtfChars& operator=(ScopedUtfChars&&) = delete;

  const char* get() const { return chars_; }
  // Byte length up to the terminator; 0 when get() is null.
  size_t size() const { return chars_ == nullptr ? 0 : std::strlen(chars_); }

 private:
  JNIEnv* env_;
  jstring string_;
  const char* chars_;
};

// What the VM does with pinned elements when they are released, named at every use so a
// reader sees whether the host's array can be written.
enum class ArrayAccess {
  // The library only reads the elements: released with JNI_ABORT, which frees the VM's
  // copy without writing it back, so writes the host makes to the array meanwhile stay.
  kReadOnly,
  // The library writes the elements: released with mode 0, which copies them back into
  // the array (where the VM handed out a copy) and frees the copy.
  kWritten,
};

// Elements of a Java byte array pinned with GetByteArrayElements and released as `kAccess`
// says. get() is null for a null array and when the VM cannot pin it.
//
//   ScopedByteArrayElements<ArrayAccess::kReadOnly> in(env, array);
//   if (in.get() == nullptr) return nullptr;
//   use(in.bytes(), length);                        // const: read-only elements
template <ArrayAccess kAccess>
class ScopedByteArrayElements {
 public:
  using Byte = std::conditional_t<kAccess == ArrayAccess::kReadOnly, const unsigned char, unsigned char>;

  ScopedByteArrayElements(JNIEnv* env, jbyteArray array)
      : env_(env), array_(array),
        elements_(array == nullptr ? nullptr : env->GetByteArrayElements(array, nullptr)) {}
  ~ScopedByteArrayElements() {
    if (elements_ != nullptr) env_->ReleaseByteArrayElements(array_, elements_, releaseMode());
  }
  ScopedByteArrayElements(ScopedByteArrayElements&& other) noexcept
      : env_(other.env_), array_(other.array_), elements_(std::exchange(other.elements_, nullptr)) {}
  ScopedByteArrayElements(const ScopedByteArrayElements&) = delete;
  ScopedByteArrayElements& operator=(const ScopedByteArrayElements&) = delete;
  ScopedByteArrayElements& operator=(ScopedByteArrayElements&&) = delete;

  const void* get() const { return elements_; }
  Byte* bytes() const { return reinterpret_cast<Byte*>(elements_); }

 private:
  static constexpr jint releaseMode() { return kAccess == ArrayAccess::kReadOnly ? JNI_ABORT : 0; }

  JNIEnv* env_;
  jbyteArray array_;
  jbyte* elements_;
};

// A local reference frame: references made inside it end when the scope does. Used where
// a function makes more local references than the 16 a native may count on, or may be
// called from a native thread whose references would otherwise never end. ok() is false
// when the frame could not be pushed (out of memory; an OutOfMemoryError is then pending).
class ScopedLocalFrame {
 public:
  ScopedLocalFrame(JNIEnv* env, jint capacity) : env_(env), pushed_(env->PushLocalFrame(capacity) == JNI_OK) {}
  ~ScopedLocalFrame() {
    if (pushed_) env_->PopLocalFrame(nullptr);
  }
  ScopedLocalFrame(const ScopedLocalFrame&) = delete;
  ScopedLocalFrame& operator=(const ScopedLocalFrame&) = delete;

  bool ok() const { return pushed_; }

  // Ends the frame now and hands `result` (a reference made inside it, or null) on to the
  // enclosing frame, as a new local reference there; every other reference ends. May be
  // called with an exception pending.
  template <typename Reference>
  Reference popKeeping(Reference result) {
    pushed_ = false;
    return static_cast<Reference>(env_->PopLocalFrame(result));
  }

 private:
  JNIEnv* env_;
  bool pushed_;
};

// Runs `body` in a local reference frame of its own and returns its result (a local
// reference, or null) in the caller's frame: the references the body made on the way end
// with it. For a plain export, whose native caller may be on a thread it attached itself,
// where local references end only when the thread detaches. Null, with an
// OutOfMemoryError pending, when the frame cannot be pushed.
template <typename Body>
auto inLocalFrame(JNIEnv* env, jint capacity, Body&& body) -> std::invoke_result_t<Body&> {
  ScopedLocalFrame frame(env, capacity);
  if (!frame.ok()) return nullptr;
  return frame.popKeeping(body());
}

// The monitor of a Java object, entered with MonitorEnter and exited at the end of the
// scope (MonitorExit may be called with an exception pending). Java code that synchronizes
// on the same object is kept out meanwhile. ok() is false when the monitor could not be
// entered (an exception is then pending). Call no Java code while holding it that might
// wait for another thread which wants the same monitor.
class ScopedMonitor {
 public:
  ScopedMonitor(JNIEnv* env, jobject object)
      : env_(env), object_(object), entered_(env->MonitorEnter(object) == JNI_OK) {}
  ~ScopedMonitor() {
    if (entered_) env_->MonitorExit(object_);
  }
  ScopedMonitor(const ScopedMonitor&) = delete;
  ScopedMonitor& operator=(const ScopedMonitor&) = delete;

  bool ok() const { return entered_; }

 private:
  JNIEnv* env_;
  jobject object_;
  bool entered_;
};

// A local reference deleted at the end of the scope. Used only inside loops over Java
// arrays; see the header comment.
template <typename T>
class ScopedLocalRef {
 public:
  ScopedLocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
  ~ScopedLocalRef() {
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
  }
  ScopedLocalRef(ScopedLocalRef&& other) noexcept
      : env_(other.env_), ref_(std::exchange(other.ref_, nullptr)) {}
  ScopedLocalRef(const ScopedLocalRef&) = delete;
  ScopedLocalRef& operator=(const ScopedLocalRef&) = delete;
  ScopedLocalRef& operator=(ScopedLocalRef&&) = delete;

  T get() const { return ref_; }

 private:
  JNIEnv* env_;
  T ref_;
};

}  // namespace vemo
