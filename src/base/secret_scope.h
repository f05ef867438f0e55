// Secret work at the library's boundary: every entry through which a key, a credential or
// plaintext passes runs that work in a secret scope, which on every way out (a return or
// an exception) zeroes the stack the work used and the registers a callee may leave
// changed. So nothing that the compiler spilled, that a callee saved or that lingered in a
// vector register outlives the call, in any of the work's functions, whoever writes them
// next: a new SM4 path, a new native, a helper of the C++ runtime. No JNI here.
//
//   jbyteArray VemoCard5FG86SC4(JNIEnv* env, jbyteArray ciphertext) {
//     return vemo::exportEntry(nullptr, [&] { return vemo::secretWork(decryptArray, env, ciphertext); });
//   }
//
// The work runs in a frame of its own below the scope's caller. Afterwards the stretch of
// `kStack` bytes below the caller's stack pointer is zeroed from assembly, which writes no
// frame of its own there first, and with it every general and vector register that the
// processor's calling convention lets a function change (the ones a caller cannot count on
// keeping, so clearing them changes nothing the caller relies on):
//
//   x86-64 (System V AMD64 ABI, 3.2.1): rax, rcx, rdx, rsi, rdi, r8-r11, and every vector
//          register: ymm0-15 by VZEROALL where the processor and the OS have AVX (it zeroes
//          whole registers, also what SSE code cannot reach), xmm0-15 by PXOR where not;
//          with AVX-512 also zmm16-31 and the mask registers k0-k7, which glibc's string
//          functions use there.
//   x86 (System V i386 ABI, 2.2.1): eax, ecx, edx; ymm0-7 or xmm0-7 as above.
//   AArch64 (AAPCS64, 6.1.1 and 6.1.2): x0-x17 (not x18, the platform register, which
//          Android's shadow call stack owns); v0-v7 and v16-v31 whole; of v8-v15 the upper
//          64 bits only, since their low halves d8-d15 are the caller's, kept by every
//          callee (FMOV d8, d8 writes the low half as it is and zeroes the rest).
//   32-bit ARM (AAPCS, 5.1.1 and 5.1.2.1): r0-r3, r12; d0-d7 and, with NEON, d16-d31;
//          d8-d15 are the caller's.
//
// A callee-saved register that the work used was restored by the work's own epilogues; its
// copy in the frame that saved it is in the zeroed stretch.
//
// The stretch covers the work's own frames and those of what it calls: the ciphers' over
// the caller's buffers (kCipherStack, or what an SM4 path was measured to write, which is
// far less on a short message: sm4_internal.h, Path::stack), JNI functions and the C
// library's too (kJniStack). Each lies above what the work was measured to use, and not far
// above: the zeroing touches the stack about as deep as the work itself might have, and
// costs about as much as a short message's work would otherwise (ART keeps 8 KiB below a
// native's entry for its own overflow handling, ART_STACK_OVERFLOW_GAP in art/build/art.go).
// Frames of Java methods that the work calls (MD5Util, SM4Util) may reach further; what
// they hold is the VM's, handed to it on purpose. AddressSanitizer's frames are larger, and
// so are the stretches under it.
//
// Stack buffers of key schedules and plaintext are wiping types (secret.h) all the same: the
// scope clears what the work left, not what it still uses.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace vemo {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t kFrameScale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr size_t kFrameScale = 4;
#else
inline constexpr size_t kFrameScale = 1;
#endif
#else
inline constexpr size_t kFrameScale = 1;
#endif

// Whether this build's frames are those of the library as shipped (optimised, no sanitizer),
// on which the stack that each SM4 path writes was measured (sm4_internal.h, Path::stack).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
inline constexpr bool kShippedFrames = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kShippedFrames = false;
#else
inline constexpr bool kShippedFrames = true;
#endif
#else
inline constexpr bool kShippedFrames = true;
#endif

// The stretch zeroed after a cipher's work over the caller's buffers (the TEA routines, an
// SM4 path whose depth was not measured, every SM4 path on a build unlike the shipped
// one): the deepest measured is 3.1 KiB (CBC decryption on the portable SM4 path) on the
// shipped builds, 20.3 KiB on the AddressSanitizer build (GCC, unoptimised: the aesni-avx2
// path on 32 blocks), which keeps every value in the frame.
inline constexpr size_t kCipherStack = (kShippedFrames ? 4 : 32) * 1024;
// After work that calls JNI or allocates: the deepest measured is buildEncodeKey's, 1.4 KiB
// (5 KiB on a GCC build under HotSpot's -Xcheck:jni).
inline constexpr size_t kJniStack = 8 * 1024 * kFrameScale;

}  // namespace vemo

// Zeroes the `bytes` (a multiple of 128, 0 too) of stack below the caller's stack pointer
// and the registers listed above, keeping every register the caller may rely on; written in
// assembly (secret_scope.cpp), so that nothing of its own lies in the stretch it zeroes. On
// x86 it learns on its first call which vector registers the processor has.
extern "C" void vemo_scrub_stack_and_registers(size_t bytes) noexcept;

namespace vemo {
namespace detail {

// How an argument reaches the work's frame: a scalar (a pointer, a handle, a number) by
// value, in a register; anything else by reference, never copied.
template <typename T>
using Passed = std::conditional_t<std::is_scalar_v<std::remove_reference_t<T>>,
                                  std::remove_cv_t<std::remove_reference_t<T>>, std::remove_reference_t<T>&>;

// The work's own frame, below its caller's, so that the stretch the caller's scrub zeroes
// holds all of it.
template <typename Work, typename... Args>
__attribute__((noinline)) std::invoke_result_t<Work&, Args...> runBelowCaller(Work& work, Args... args) {
  return work(args...);
}

struct Scrub {
  size_t bytes;  // a multiple of 128
  // Inlined into the scope's caller on both ways out, so that the scrub starts at the
  // caller's stack pointer, just above the work's frame.
  __attribute__((always_inline)) ~Scrub() { vemo_scrub_stack_and_registers(bytes); }
};

}  // namespace detail

// Zeroes the registers listed above, the stack untouched: for work that copied a secret
// through them and then calls code outside the library that may store them as they are (a
// variadic function saves the argument registers in its prologue, on AArch64 all of q0-q7;
// a lazy-binding trampoline saves them all). Called right before such a call; the scope
// clears them again on the way out.
void wipeVectorRegisters() noexcept;

// Runs work(args...) and returns what it returns; on the way out, by return or by
// exception, zeroes the `kStack` bytes of stack below this call and the registers a callee
// may change (see above). Always inlined, so that the scrub zeroes below the caller's
// frame, where the work's frame lay.
template <size_t kStack = kJniStack, typename Work, typename... Args>
__attribute__((always_inline)) inline std::invoke_result_t<Work&, Args&...> secretWork(Work&& work, Args&&... args) {
  static_assert(kStack % 128 == 0, "the scrub zeroes whole 128-byte stretches");
  const detail::Scrub scrub{kStack};
  return detail::runBelowCaller<std::remove_reference_t<Work>, detail::Passed<Args>...>(work, args...);
}

// The same, with a stretch of `stack` bytes (a multiple of 128) that the caller learns at
// run time: sm4.h's functions, from what the SM4 path in use writes on a message that long.
template <typename Work, typename... Args>
__attribute__((always_inline)) inline std::invoke_result_t<Work&, Args&...> secretWorkWithin(size_t stack, Work&& work,
                                                                                             Args&&... args) {
  const detail::Scrub scrub{stack};
  return detail::runBelowCaller<std::remove_reference_t<Work>, detail::Passed<Args>...>(work, args...);
}

}  // namespace vemo
