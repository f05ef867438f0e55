# The builds that stand in for the Android ABIs, built as the NDK (r28) builds the release:
# Clang and LLD of its LLVM release (19), libc++ with libc++abi and LLVM's libunwind linked
# statically, the NDK's release flags and each Android target's code generation, on Debian's
# glibc instead of bionic. Included by the toolchain files of host (x86_64), aarch64, armhf
# and i686, which set first:
#   VEMO_ABI_TRIPLE        the Debian triple the code runs on (aarch64-linux-gnu, ...)
#   VEMO_ABI_DEBIAN_ARCH   Debian's name of that CPU (amd64, arm64, armhf, i386)
#   VEMO_ABI_CODEGEN       what Clang's driver adds for the Android target <arch>-linux-android21
#                          over the same CPU's linux-gnu target (below)
#
# Where the flags come from:
# - The NDK's CMake files (build/cmake/android-legacy.toolchain.cmake, the default toolchain
#   file, and build/cmake/flags.cmake, r28): -g, -fdata-sections, -ffunction-sections,
#   -funwind-tables, -fstack-protector-strong, -D_FORTIFY_SOURCE=2, -Wformat
#   -Werror=format-security; Release -O3 -DNDEBUG; links with -Wl,--build-id=sha1,
#   -Wl,--no-rosegment (below platform level 30), -Wl,--no-undefined-version,
#   -Wl,--fatal-warnings, -Wl,--gc-sections, -Wl,--no-undefined, -Qunused-arguments;
#   c++_static as -static-libstdc++; armeabi-v7a -march=armv7-a -mthumb; x86 below level 24
#   -mstackrealign. (-DANDROID and the sysroot are the NDK's and not taken: the code runs on
#   glibc here.)
# - Clang 19's driver for <arch>-linux-android21, read from `clang -###` beside the same
#   CPU's linux-gnu target (clang/lib/Driver/ToolChains/Linux.cpp, Arch/AArch64.cpp,
#   Arch/ARM.cpp, Arch/X86.cpp): DWARF 4 debug information (linux-gnu: 5), no errno from
#   the math functions, no address-significance tables, libunwind as the unwinder and compiler-rt's builtins (ToolChains/Linux.cpp:
#   Android's runtime libraries); links with -z now and -z relro (bionic binds every symbol
#   at load), --hash-style=both (below level 23); the per-CPU code generation in
#   VEMO_ABI_CODEGEN. Android's emulated TLS (-femulated-tls, below level 29) is not taken:
#   Debian's libc++abi uses glibc's TLS, and the library's own code has no thread-local
#   variable, so nothing of ours changes.
#
# The C++ runtime: Debian's libc++-19-dev, libc++abi-19-dev and libunwind-19-dev. For the
# build machine's CPU they are installed (./dev); the other CPUs' packages put their archives
# at the same paths, so they cannot be installed beside them: configure fetches them by name
# with apt-get download, at the installed clang-19's version, and unpacks them into the build
# tree (VEMO_LLVM_RUNTIME_DIR). The headers are the installed ones (the same for every CPU).
# GoogleTest is built from Debian's sources with the same runtime (tests/CMakeLists.txt).
set(VEMO_ANDROID_ABI_BUILD ON CACHE INTERNAL "built as the NDK builds an Android ABI's library")
set(VEMO_LLVM_BIN /usr/lib/llvm-19/bin)

set(CMAKE_C_COMPILER "${VEMO_LLVM_BIN}/clang")
set(CMAKE_CXX_COMPILER "${VEMO_LLVM_BIN}/clang++")
set(CMAKE_C_COMPILER_TARGET "${VEMO_ABI_TRIPLE}")
set(CMAKE_CXX_COMPILER_TARGET "${VEMO_ABI_TRIPLE}")
set(CMAKE_AR "${VEMO_LLVM_BIN}/llvm-ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${VEMO_LLVM_BIN}/llvm-ranlib" CACHE FILEPATH "")
set(CMAKE_NM "${VEMO_LLVM_BIN}/llvm-nm" CACHE FILEPATH "")
set(CMAKE_READELF "${VEMO_LLVM_BIN}/llvm-readelf" CACHE FILEPATH "")
set(CMAKE_STRIP "${VEMO_LLVM_BIN}/llvm-strip" CACHE FILEPATH "")
set(CMAKE_OBJCOPY "${VEMO_LLVM_BIN}/llvm-objcopy" CACHE FILEPATH "")
set(CMAKE_OBJDUMP "${VEMO_LLVM_BIN}/llvm-objdump" CACHE FILEPATH "")

# The other CPUs' runtime archives, unpacked once per build tree. The first reading of this
# file (the project's own) knows the build tree; try_compile's readings find it in the
# environment, which they share.
set(_runtime_lib "")
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _build_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT VEMO_ABI_DEBIAN_ARCH STREQUAL _build_arch)
  if(NOT DEFINED ENV{VEMO_LLVM_RUNTIME_DIR})
    set(ENV{VEMO_LLVM_RUNTIME_DIR} "${CMAKE_BINARY_DIR}/llvm-19-runtime-${VEMO_ABI_DEBIAN_ARCH}")
  endif()
  set(VEMO_LLVM_RUNTIME_DIR "$ENV{VEMO_LLVM_RUNTIME_DIR}")
  set(_runtime_lib "${VEMO_LLVM_RUNTIME_DIR}/usr/lib/llvm-19/lib")
  if(NOT EXISTS "${_runtime_lib}/libc++.a" OR NOT EXISTS "${_runtime_lib}/libunwind.a")
    execute_process(COMMAND dpkg-query -W "-f=\${Version}" clang-19
                    OUTPUT_VARIABLE _llvm_version RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "clang-19 is not installed (./dev installs it)")
    endif()
    set(_debs "${VEMO_LLVM_RUNTIME_DIR}/debs")
    file(MAKE_DIRECTORY "${_debs}")
    foreach(_package libc++-19-dev libc++abi-19-dev libunwind-19-dev)
      execute_process(COMMAND apt-get download "${_package}:${VEMO_ABI_DEBIAN_ARCH}=${_llvm_version}"
                      WORKING_DIRECTORY "${_debs}" RESULT_VARIABLE _rc ERROR_VARIABLE _err OUTPUT_QUIET)
      if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "apt-get download ${_package}:${VEMO_ABI_DEBIAN_ARCH}=${_llvm_version} failed "
                            "(is the architecture known to dpkg and apt's lists current? ./dev sees to both):\n${_err}")
      endif()
    endforeach()
    file(GLOB _deb_files "${_debs}/*.deb")
    foreach(_deb IN LISTS _deb_files)
      execute_process(COMMAND dpkg-deb -x "${_deb}" "${VEMO_LLVM_RUNTIME_DIR}" RESULT_VARIABLE _rc)
      if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "dpkg-deb -x ${_deb} failed")
      endif()
    endforeach()
  endif()
endif()

# Compiling: the NDK's flags, then the Android target's code generation.
set(_flags "-g -fdata-sections -ffunction-sections -funwind-tables -fstack-protector-strong -D_FORTIFY_SOURCE=2")
string(APPEND _flags " -Wformat -Werror=format-security -gdwarf-4 -fno-math-errno -fno-addrsig ${VEMO_ABI_CODEGEN}")
set(CMAKE_C_FLAGS_INIT "${_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_flags} -stdlib=libc++")
foreach(_lang C CXX)
  set(CMAKE_${_lang}_FLAGS_RELEASE_INIT "-O3 -DNDEBUG")
endforeach()

# Linking: LLD, the static C++ runtime (Debian's libc++.a holds libc++abi too) with LLVM's
# unwinder and compiler-rt's builtins, the NDK's and the Android driver's link flags.
set(_link "-fuse-ld=lld -stdlib=libc++ -static-libstdc++ --rtlib=compiler-rt --unwindlib=libunwind -static-libgcc")
if(_runtime_lib)
  string(PREPEND _link "-L${_runtime_lib} ")
endif()
string(APPEND _link " -Wl,--build-id=sha1 -Wl,--no-rosegment -Wl,--no-undefined-version -Wl,--fatal-warnings")
string(APPEND _link " -Wl,--gc-sections -Wl,-z,now -Wl,-z,relro -Wl,--hash-style=both -Qunused-arguments")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_link}")
# Every shared object keeps its copy of the runtime to itself, as the library does
# (src/CMakeLists.txt): a stand-in that exported its libc++ would have the library bind to
# that copy instead of its own, and a test library whose personality routine stayed
# preemptible would be bound to the JVM's libstdc++ one, which cannot catch libc++'s
# exceptions.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_link} -Wl,--no-undefined -Wl,--exclude-libs,ALL")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_link} -Wl,--exclude-libs,ALL")
