// Bytes read in order, a piece at a time, so that a large file can be compared with them or
// written from them without all of it in memory at once. No JNI here.
//
//   files::MemorySource source(bytes, size);
//   for (size_t done = 0; done < size; done += n) {
//     n = std::min(size - done, files::kPieceSize);
//     const unsigned char* piece = source.next(n);   // exactly n bytes, or null
//     ...
//   }
#pragma once

#include <cstddef>

namespace vemo::files {

// What readers and writers of files here take at a time: a 64 MB module in 256 pieces, each
// small enough to stay in the processor's cache and out of the way of the caller's memory.
inline constexpr size_t kPieceSize = 256 * 1024;

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The next `count` bytes (count > 0), valid until the next call; null when not all of
  // them can be had, which the caller takes as a failure of the whole pass.
  virtual const unsigned char* next(size_t count) = 0;

  // Back to the first byte, for another pass; false when that is not possible.
  virtual bool restart() = 0;
};

// Bytes already in memory, served in place.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}

  const unsigned char* next(size_t count) override {
    if (count > size_ - offset_) return nullptr;
    const unsigned char* piece = data_ + offset_;
    offset_ += count;
    return piece;
  }

  bool restart() override {
    offset_ = 0;
    return true;
  }

 private:
  const unsigned char* data_;
  size_t size_;
  size_t offset_ = 0;
};

}  // namespace vemo::files
