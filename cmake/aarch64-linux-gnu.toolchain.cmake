# Cross build for Linux on AArch64, the stand-in for Android's arm64-v8a ABI, built as the
# NDK builds that ABI's library (cmake/AndroidAbiClang.cmake), on the C library, headers and
# start files of Debian's aarch64-linux-gnu cross toolchain. Test programs run under
# qemu-user; the JVM side uses Debian's AArch64 OpenJDK (openjdk-17-jre-headless:arm64),
# also started through qemu. `./dev` installs all of it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(VEMO_ABI_TRIPLE aarch64-linux-gnu)
set(VEMO_ABI_DEBIAN_ARCH arm64)
# Clang's driver for aarch64-linux-android21: the Cortex-A53 erratum 835769 worked around
# (Arch/AArch64.cpp) and atomics inline, where linux-gnu calls compiler-rt's outline
# helpers (which would import getauxval's glibc form).
set(VEMO_ABI_CODEGEN "-mfix-cortex-a53-835769 -mno-outline-atomics")
include("${CMAKE_CURRENT_LIST_DIR}/AndroidAbiClang.cmake")

# -L / lets qemu find the AArch64 dynamic loader and libraries that Debian's multiarch
# packages put under /lib/aarch64-linux-gnu.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)


# The JVM that runs the tests is the AArch64 one; jni.h, which is the same on both CPUs,
# comes from the build machine's JDK (the AArch64 runtime package has no headers).
set(VEMO_TARGET_JAVA_HOME /usr/lib/jvm/java-17-openjdk-arm64 CACHE PATH "AArch64 Java runtime that runs the tests")
set(JAVA_JVM_LIBRARY "${VEMO_TARGET_JAVA_HOME}/lib/server/libjvm.so" CACHE FILEPATH "")

# pkg-config (which some find modules ask first) must describe the target's libraries.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
