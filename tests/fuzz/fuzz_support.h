// Small helpers shared by the fuzz targets: taking typed pieces off the front of the
// fuzzer's input, and failing loudly when a property does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vemo::fuzz {

// Reads the fuzzer's bytes from the front; once they run out, every read gives zeros or
// empty text, so a target never needs to check how much is left.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }

  bool flag() { return (byte() & 1) != 0; }

  // Up to `count` bytes.
  std::string bytes(size_t count) {
    const size_t n = count < size_ ? count : size_;
    std::string out(reinterpret_cast<const char*>(data_), n);
    data_ += n;
    size_ -= n;
    return out;
  }

  std::string rest() { return bytes(size_); }
  size_t remaining() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// A broken property is a finding like a crash: report it and abort, so libFuzzer saves
// the input.
#define VEMO_FUZZ_CHECK(condition)                                                   \
  do {                                                                               \
    if (!(condition)) {                                                              \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                  \
    }                                                                                \
  } while (0)

}  // namespace vemo::fuzz
