# Cross build for 32-bit ARM with NEON, the desktop stand-in for Android's armeabi-v7a, with
# Debian's arm-linux-gnueabihf toolchain. The code generation is the NDK's for that ABI
# (ARMv7-A, NEON, Thumb-2); only the float calling convention differs: the NDK passes floats
# in integer registers (softfp), which Debian's armhf libraries and JVM cannot run, so this
# build keeps hard-float (no export of the library takes or returns a float).
# Test programs run under qemu-user; the JVM side uses Debian's armhf OpenJDK
# (openjdk-17-jre-headless:armhf), also started through qemu. `./dev` installs all of it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon -mthumb")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon -mthumb")

# -L / lets qemu find the armhf dynamic loader and libraries of Debian's multiarch packages.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /)

# The JVM that runs the tests is the armhf one; jni.h comes from the build machine's JDK
# (its jni_md.h chooses jlong's type by the target's word size).
set(VEMO_TARGET_JAVA_HOME /usr/lib/jvm/java-17-openjdk-armhf CACHE PATH "armhf Java runtime that runs the tests")
set(JAVA_JVM_LIBRARY "${VEMO_TARGET_JAVA_HOME}/lib/server/libjvm.so" CACHE FILEPATH "")

set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
