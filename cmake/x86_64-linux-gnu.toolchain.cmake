# The desktop build (host): Linux on x86-64, the stand-in for Android's x86_64 ABI, built as
# the NDK builds that ABI's library (cmake/AndroidAbiClang.cmake). It runs on the build
# machine, so it is no cross build: tests, the JUnit suite and the demo run as they are.
set(VEMO_ABI_TRIPLE x86_64-linux-gnu)
set(VEMO_ABI_DEBIAN_ARCH amd64)
# Clang's driver for x86_64-linux-android21: SSE4.2, POPCNT and CMPXCHG16B
# (Arch/X86.cpp), frame pointers kept but in leaf functions (-mframe-pointer=non-leaf).
set(VEMO_ABI_CODEGEN "-msse4.2 -mpopcnt -mcx16 -fno-omit-frame-pointer -momit-leaf-frame-pointer")
include("${CMAKE_CURRENT_LIST_DIR}/AndroidAbiClang.cmake")
