// Secrets in memory: credentials, key texts and key bytes. Every buffer that holds one is
// zeroed before its memory is freed or handed over for reuse, so that neither a freed
// block nor a grown buffer's old block keeps a copy. No JNI here.
//
//   SecretString text = credentials::read(Slot::kAppSecret);   // a copy, wiped when it goes
//   SecretBytes key = hex::parseSpaced(text);                   // key bytes, likewise
//
// Memory of other kinds that held a secret is wiped by its holder with wipe(); what the
// compiler keeps where no variable names it (spills, registers) is cleared by the secret
// scope every entry runs its work in (secret_scope.h). What is handed on leaves this care:
// a std::string that an export returns by contract, a Java string or array made from a
// secret (those belong to the caller and the VM).
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/secret_array.h"

namespace vemo {

// The standard allocator, except that every block is zeroed before it goes back: a
// container that grows, is moved over or is destroyed leaves nothing of its content.
template <typename T>
struct WipingAllocator {
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using is_always_equal = std::true_type;

  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* block, size_t n) noexcept {
    wipe(block, n * sizeof(T));
    std::allocator<T>().deallocate(block, n);
  }

  template <typename U>
  bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
  template <typename U>
  bool operator!=(const WipingAllocator<U>&) const noexcept { return false; }
};

// Key bytes.
using SecretBytes = std::vector<unsigned char, WipingAllocator<unsigned char>>;

// A byte string that holds a secret: any bytes, NUL included, and a NUL after them
// (c_str). Unlike std::string it keeps no bytes inside the object itself (no short-string
// buffer on the stack or in a slot): all of them live in one block of its own, which is
// wiped whenever it is given up. A copy assignment takes a fresh block, so no stale tail
// of a longer old value stays behind in a reused one.
class SecretString {
 public:
  SecretString() = default;
  SecretString(const char* data, size_t size) { append(std::string_view(data, size)); }
  // From anything that converts to std::string_view (a literal, a std::string, a view),
  // as a std::string is made.
  template <typename Text, typename = std::enable_if_t<std::is_convertible_v<const Text&, std::string_view> &&
                                                       !std::is_same_v<Text, SecretString>>>
  SecretString(const Text& text) : SecretString(std::string_view(text).data(), std::string_view(text).size()) {}
  SecretString(const SecretString&) = default;
  SecretString(SecretString&&) noexcept = default;
  SecretString& operator=(const SecretString& other);
  SecretString& operator=(SecretString&&) noexcept = default;
  ~SecretString() = default;

  size_t size() const { return bytes_.empty() ? 0 : bytes_.size() - 1; }
  bool empty() const { return size() == 0; }
  const char* c_str() const { return bytes_.empty() ? "" : bytes_.data(); }
  const char* data() const { return c_str(); }
  // Writable bytes, for filling them in place after a resize.
  char* data() { return bytes_.empty() ? nullptr : bytes_.data(); }
  std::string_view view() const { return {c_str(), size()}; }
  operator std::string_view() const { return view(); }

  // Room for `size` bytes without another block (a growth would copy and wipe).
  void reserve(size_t size) { bytes_.reserve(size + 1); }
  // Bytes added at the end are zero.
  void resize(size_t size);
  void append(std::string_view more);
  // Empties the string and gives its block back, wiped.
  void clear() noexcept;

 private:
  std::vector<char, WipingAllocator<char>> bytes_;  // the bytes and a NUL, or nothing at all
};

// Text of another kind on either side is converted (see the constructor above).
inline bool operator==(const SecretString& a, const SecretString& b) { return a.view() == b.view(); }
inline bool operator!=(const SecretString& a, const SecretString& b) { return !(a == b); }

}  // namespace vemo
