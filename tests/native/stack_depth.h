// How deep into the stack below its caller a piece of work writes, run as the secret scope
// runs it (base/secret_scope.h: in a frame of its own, right below the caller's stack
// pointer): the figure that the scope's stretches must cover, since the scope zeroes that
// many bytes below the entry's stack pointer and no more.
//
//   const size_t depth = stackWrittenBy([&] { path.cryptBlocks(rk, in, out, 1); });
//   EXPECT_LE(depth, vemo::kShortCipherStack);
//
// The stack below is painted first, twice (two paints, so that a byte the work writes with
// the paint's value does not hide), and the depth is the distance from the caller's stack
// pointer to the deepest byte that no longer holds the paint.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/secret_scope.h"

namespace vemo::testing {

// How far below the caller the paint reaches: far deeper than any cipher's work.
constexpr size_t kPaintedDepth = 64 * 1024;

// The stack pointer of the function this is inlined into.
__attribute__((always_inline)) inline uintptr_t stackPointer() {
  uintptr_t sp = 0;
#if defined(__x86_64__)
  __asm__ volatile("movq %%rsp, %0" : "=r"(sp));
#elif defined(__i386__)
  __asm__ volatile("movl %%esp, %0" : "=r"(sp));
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ volatile("mov %0, sp" : "=r"(sp));
#else
  sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
  return sp;
}

// Fills the kPaintedDepth bytes below the caller's frame with `paint`: they are this
// function's frame, which stays as it was written once it returns.
__attribute__((noinline)) inline void paintBelowCaller(unsigned char paint) {
  volatile unsigned char below[kPaintedDepth];
  for (size_t i = 0; i < sizeof below; ++i) below[i] = paint;
}

// The distance from `top` down to the deepest byte below it that does not hold `paint`
// (0 if none does), read from the bottom up; the memory belongs to no frame any more, which
// AddressSanitizer would flag.
__attribute__((noinline, no_sanitize("address"))) inline size_t depthOfChange(uintptr_t top, unsigned char paint) {
  for (uintptr_t at = top - kPaintedDepth; at < top; ++at) {
    if (*reinterpret_cast<const volatile unsigned char*>(at) != paint) return static_cast<size_t>(top - at);
  }
  return 0;
}

// How many bytes below this call's stack pointer `work` writes, run as the secret scope
// runs it; the deepest of two runs.
template <class Work>
__attribute__((noinline)) size_t stackWrittenBy(Work&& work) {
  size_t deepest = 0;
  for (const unsigned char paint : {static_cast<unsigned char>(0x5A), static_cast<unsigned char>(0xA5)}) {
    const uintptr_t top = stackPointer();
    paintBelowCaller(paint);
    vemo::detail::runBelowCaller<std::remove_reference_t<Work>>(work);
    const size_t depth = depthOfChange(top, paint);
    if (depth > deepest) deepest = depth;
  }
  return deepest;
}

}  // namespace vemo::testing
