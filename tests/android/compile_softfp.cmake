# Compiles the ciphers as the NDK compiles them for armeabi-v7a: ARMv7-A, NEON, Thumb-2 and
# the softfp float calling convention, which the armhf build (hard-float, so that Debian's
# JVM can run it) does not show. Clang targets softfp directly; the C and C++ headers are
# Debian's armhf ones, whose gnu/stubs.h asks for the soft-float list of unimplemented
# functions, which an empty stand-in answers (only objects are made, nothing is linked).
# Run with cmake -P: CLANG, SOURCE_DIR, WORK_DIR, SYSROOT (Debian's armhf cross headers),
# SOURCES (| separated, relative to SOURCE_DIR), and EXTRA_FLAGS (| separated, optional:
# what CMakeLists.txt adds for the sources of a path beyond the ABI's baseline).
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" SOURCES "${SOURCES}")
string(REPLACE "|" ";" EXTRA_FLAGS "${EXTRA_FLAGS}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(WRITE "${WORK_DIR}/include/gnu/stubs-soft.h" "")
file(GLOB _cxx_dirs LIST_DIRECTORIES true "${SYSROOT}/include/c++/*")
list(SORT _cxx_dirs COMPARE NATURAL ORDER DESCENDING)
list(GET _cxx_dirs 0 _cxx)
foreach(_source IN LISTS SOURCES)
  get_filename_component(_name "${_source}" NAME)
  execute_process(
    COMMAND "${CLANG}" --target=armv7a-linux-gnueabi -march=armv7-a -mfpu=neon -mthumb -mfloat-abi=softfp
            ${EXTRA_FLAGS} -std=c++17 -O2 -Wall -Wextra -Werror
            -isystem "${WORK_DIR}/include" -isystem "${_cxx}" -isystem "${_cxx}/arm-linux-gnueabihf"
            -isystem "${SYSROOT}/include" -I "${SOURCE_DIR}/src" -I "${SOURCE_DIR}/include"
            -c "${SOURCE_DIR}/${_source}" -o "${WORK_DIR}/${_name}.o"
    RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${_source} does not compile for armeabi-v7a (softfp, NEON):\n${_err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "compiled for armeabi-v7a (softfp, NEON): ${SOURCES}")
