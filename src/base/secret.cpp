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

// Never inlined: its own frame, and the area below it, must lie below the caller's.
__attribute__((noinline)) void wipeStackBelow(size_t size) noexcept {
  wipe(__builtin_alloca(size), size);
}

// The registers that a call may leave as it found them: the vector registers that the
// calling convention gives the callee to use without saving (AArch64: v0-v7 and v16-v31;
// 32-bit ARM: q0-q3 and q8-q15; x86: xmm0-xmm15, xmm0-xmm7 on 32 bits). Being a call
// itself, this function may change all of them.
__attribute__((noinline)) void wipeVectorRegisters() noexcept {
#if defined(__aarch64__)
  __asm__ __volatile__(
      "movi v0.16b, #0\n movi v1.16b, #0\n movi v2.16b, #0\n movi v3.16b, #0\n"
      "movi v4.16b, #0\n movi v5.16b, #0\n movi v6.16b, #0\n movi v7.16b, #0\n"
      "movi v16.16b, #0\n movi v17.16b, #0\n movi v18.16b, #0\n movi v19.16b, #0\n"
      "movi v20.16b, #0\n movi v21.16b, #0\n movi v22.16b, #0\n movi v23.16b, #0\n"
      "movi v24.16b, #0\n movi v25.16b, #0\n movi v26.16b, #0\n movi v27.16b, #0\n"
      "movi v28.16b, #0\n movi v29.16b, #0\n movi v30.16b, #0\n movi v31.16b, #0\n" ::
          : "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v16", "v17", "v18", "v19", "v20", "v21", "v22",
            "v23", "v24", "v25", "v26", "v27", "v28", "v29", "v30", "v31");
#elif defined(__ARM_NEON)
  __asm__ __volatile__(
      "vmov.i8 q0, #0\n vmov.i8 q1, #0\n vmov.i8 q2, #0\n vmov.i8 q3, #0\n"
      "vmov.i8 q8, #0\n vmov.i8 q9, #0\n vmov.i8 q10, #0\n vmov.i8 q11, #0\n"
      "vmov.i8 q12, #0\n vmov.i8 q13, #0\n vmov.i8 q14, #0\n vmov.i8 q15, #0\n" ::
          : "q0", "q1", "q2", "q3", "q8", "q9", "q10", "q11", "q12", "q13", "q14", "q15");
#elif defined(__x86_64__)
  __asm__ __volatile__(
      "pxor %%xmm0, %%xmm0\n pxor %%xmm1, %%xmm1\n pxor %%xmm2, %%xmm2\n pxor %%xmm3, %%xmm3\n"
      "pxor %%xmm4, %%xmm4\n pxor %%xmm5, %%xmm5\n pxor %%xmm6, %%xmm6\n pxor %%xmm7, %%xmm7\n"
      "pxor %%xmm8, %%xmm8\n pxor %%xmm9, %%xmm9\n pxor %%xmm10, %%xmm10\n pxor %%xmm11, %%xmm11\n"
      "pxor %%xmm12, %%xmm12\n pxor %%xmm13, %%xmm13\n pxor %%xmm14, %%xmm14\n pxor %%xmm15, %%xmm15\n" ::
          : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
            "xmm12", "xmm13", "xmm14", "xmm15");
#elif defined(__i386__) && defined(__SSE2__)
  __asm__ __volatile__(
      "pxor %%xmm0, %%xmm0\n pxor %%xmm1, %%xmm1\n pxor %%xmm2, %%xmm2\n pxor %%xmm3, %%xmm3\n"
      "pxor %%xmm4, %%xmm4\n pxor %%xmm5, %%xmm5\n pxor %%xmm6, %%xmm6\n pxor %%xmm7, %%xmm7\n" ::
          : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7");
#endif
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
