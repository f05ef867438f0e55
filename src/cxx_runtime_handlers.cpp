// The C++ runtime's handlers as the library starts them, in the builds that link LLVM's
// libc++abi statically (the NDK's c++_static and the desktop builds that stand in for the
// Android ABIs). libc++abi keeps them in three variables defined beside its default
// terminate handler, which prints the type of an uncaught exception through the runtime's
// demangler: defined here instead, that object file and the demangler (some 125 KB of code
// and 24 KB of relocations on x86_64) stay out of the library.
//
// Nothing in the library reaches std::terminate by design: every Java-facing entry catches
// all exceptions (bridge/boundary.h), and the exports that throw do so to their caller. A
// terminate therefore means a broken invariant, and aborting without a message is as good
// as aborting with one; the crash report's backtrace shows where.
#include <cstdlib>

namespace {

[[noreturn]] void abortWithoutMessage() noexcept { std::abort(); }

}  // namespace

extern "C" {
// Names and types as libc++abi declares them (src/cxa_handlers.h).
__attribute__((visibility("hidden"))) void (*__cxa_terminate_handler)() = abortWithoutMessage;
__attribute__((visibility("hidden"))) void (*__cxa_unexpected_handler)() = abortWithoutMessage;
__attribute__((visibility("hidden"))) void (*__cxa_new_handler)() = nullptr;
}
