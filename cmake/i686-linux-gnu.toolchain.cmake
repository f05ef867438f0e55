# Build for 32-bit x86, the desktop stand-in for Android's x86 ABI, built as the NDK builds
# that ABI's library (cmake/AndroidAbiClang.cmake), on the C library, headers and start
# files of Debian's i686-linux-gnu toolchain. Test programs and the i386 OpenJDK
# (openjdk-17-jre-headless:i386) run natively where the kernel runs 32-bit programs, and
# under qemu-user where it does not (a kernel built without IA-32 emulation).
# `./dev` installs all of it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(VEMO_ABI_TRIPLE i686-linux-gnu)
set(VEMO_ABI_DEBIAN_ARCH i386)
# Clang's driver for i686-linux-android21: an i686 with SSSE3 (Arch/X86.cpp), frame
# pointers but in leaf functions; the NDK's -mstackrealign below platform level 24 (x86
# devices' stack alignment).
set(VEMO_ABI_CODEGEN "-march=i686 -mssse3 -fno-omit-frame-pointer -momit-leaf-frame-pointer -mstackrealign")
include("${CMAKE_CURRENT_LIST_DIR}/AndroidAbiClang.cmake")

execute_process(COMMAND /lib/ld-linux.so.2 --version RESULT_VARIABLE _runs_i386 OUTPUT_QUIET ERROR_QUIET)
if(NOT _runs_i386 EQUAL 0)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L /)
  # Under qemu-i386 the i386 JVM crashes now and then walking the stack through compiled
  # Java frames (SIGSEGV in UncommonTrapBlob with C2, in frame::sender_for_compiled_frame
  # with C1 alone): the tests' JVMs, children included, interpret only there.
  # (JAVA_TOOL_OPTIONS reaches every JVM the tests start.)
  set(VEMO_TARGET_JVM_ENV "JAVA_TOOL_OPTIONS=-Xint")
  # Even interpreting, the JUnit suite's JVM (threads, child JVMs) aborts under qemu-i386
  # ("Using JNIEnv in the wrong thread" after "Floating point control word changed by
  # native JNI code"): the suite runs where the kernel runs 32-bit programs natively only.
  set(VEMO_JUNIT_NOT_RUN "the i386 JVM does not run the JUnit suite under qemu-i386")
endif()

# Debian's i386 libjvm.so names _SafeFetch32_impl without defining it and without any
# relocation that uses it; programs that link libjvm (the native and consumer tests) are
# linked without the check of their libraries' undefined names, which would refuse it.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--allow-shlib-undefined")

set(VEMO_TARGET_JAVA_HOME /usr/lib/jvm/java-17-openjdk-i386 CACHE PATH "i386 Java runtime that runs the tests")
set(JAVA_JVM_LIBRARY "${VEMO_TARGET_JAVA_HOME}/lib/server/libjvm.so" CACHE FILEPATH "")

set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
