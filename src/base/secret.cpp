#include "base/secret.h"

#include <cstring>
#include <utility>

namespace vemo {

void wipe(void* data, size_t size) noexcept {
  if (size == 0) return;
  std::memset(data, 0, size);
  // The memory counts as read here, so the stores above cannot be dropped as dead.
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

SecretString& SecretString::operator=(const SecretString& other) {
  if (this != &other) {
    SecretString copy(other);
    bytes_.swap(copy.bytes_);
  }
  return *this;
}

void SecretString::resize(size_t size) {
  if (size == 0) {
    clear();
    return;
  }
  // A shorter string keeps its block: the bytes cut off stay in it until it is wiped.
  bytes_.resize(size + 1, '\0');
  bytes_[size] = '\0';
}

void SecretString::append(std::string_view more) {
  if (more.empty()) return;
  if (bytes_.empty()) {
    bytes_.reserve(more.size() + 1);
    bytes_.push_back('\0');
  }
  bytes_.insert(bytes_.end() - 1, more.begin(), more.end());
}

void SecretString::clear() noexcept {
  std::vector<char, WipingAllocator<char>> released;
  released.swap(bytes_);
}

}  // namespace vemo
