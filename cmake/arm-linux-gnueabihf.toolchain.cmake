# Cross build for 32-bit ARM with NEON, the desktop stand-in for Android's armeabi-v7a,
# built as the NDK builds that ABI's library (cmake/AndroidAbiClang.cmake), on the C library,
# headers and start files of Debian's arm-linux-gnueabihf cross toolchain. The code
# generation is the NDK's for that ABI (ARMv7-A, NEON, Thumb-2, frame pointers); only the
# float calling convention differs: the NDK passes floats in integer registers (softfp),
# which Debian's armhf libraries and JVM cannot run, so this build keeps hard-float (no
# export of the library takes or returns a float).
# Test programs run under qemu-user; the JVM side uses Debian's armhf OpenJDK
# (openjdk-17-jre-headless:armhf), also started through qemu. `./dev` installs all of it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(VEMO_ABI_TRIPLE armv7a-linux-gnueabihf)
set(VEMO_ABI_DEBIAN_ARCH armhf)
# The NDK's -march=armv7-a -mthumb; Clang's driver for armv7a-linux-androideabi21: VFPv3
# with 32 double registers and NEON (Arch/ARM.cpp), frame pointers in every function
# (-mframe-pointer=all).
set(VEMO_ABI_CODEGEN "-march=armv7-a -mthumb -mfpu=neon -mfloat-abi=hard -fno-omit-frame-pointer")
include("${CMAKE_CURRENT_LIST_DIR}/AndroidAbiClang.cmake")

# -L / lets qemu find the armhf dynamic loader and libraries of Debian's multiarch packages.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /)

# The JVM that runs the tests is the armhf one; jni.h comes from the build machine's JDK
# (its jni_md.h chooses jlong's type by the target's word size).
set(VEMO_TARGET_JAVA_HOME /usr/lib/jvm/java-17-openjdk-armhf CACHE PATH "armhf Java runtime that runs the tests")
set(JAVA_JVM_LIBRARY "${VEMO_TARGET_JAVA_HOME}/lib/server/libjvm.so" CACHE FILEPATH "")

set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
