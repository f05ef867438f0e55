# The desktop package as another project finds it: `cmake --install` of the build into a
# prefix, the prefix moved elsewhere (both descriptions must find the library from where
# they lie), then package_consumer/ built and run against it. Run with cmake -P:
#   BUILD_DIR        the build tree to install
#   WORK_DIR         scratch directory
#   CONSUMER         package_consumer/
#   MODE             config: CMake finds the package (find_package(vemoCpp CONFIG));
#                    pkg-config: the compilers are given what `pkg-config --cflags --libs
#                    vemoCpp` says, as a Makefile would
#   JNI_INCLUDE_DIRS jni.h for vemoCpp.h (| separated)
#   C_COMPILER, CXX_COMPILER, PKG_CONFIG   for the pkg-config build
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" JNI_INCLUDE_DIRS "${JNI_INCLUDE_DIRS}")
file(REMOVE_RECURSE "${WORK_DIR}")

function(run what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE _out ERROR_VARIABLE _out RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${_out}")
  endif()
  set(_output "${_out}" PARENT_SCOPE)
endfunction()

run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/staged")
file(RENAME "${WORK_DIR}/staged" "${WORK_DIR}/moved")
set(_prefix "${WORK_DIR}/moved")
# What the prefix holds: the library and the stand-ins it needs, the headers, the CMake
# package and the pkg-config file.
file(GLOB_RECURSE _installed RELATIVE "${_prefix}" "${_prefix}/*")
list(FILTER _installed EXCLUDE REGEX "^lib/cmake/vemoCpp/vemoCppTargets-[a-z]+\\.cmake$")
list(SORT _installed)
set(_expected include/vemoCpp/export.h include/vemoCpp/sm4.h include/vemoCpp/vemoCpp.h
              lib/cmake/vemoCpp/vemoCppConfig.cmake lib/cmake/vemoCpp/vemoCppConfigVersion.cmake
              lib/cmake/vemoCpp/vemoCppTargets.cmake lib/libandroid.so lib/liblog.so lib/libvemoCpp.so
              lib/pkgconfig/vemoCpp.pc)
if(NOT _installed STREQUAL _expected)
  message(FATAL_ERROR "cmake --install put '${_installed}' under the prefix, expected '${_expected}'")
endif()
set(_library "${_prefix}/lib/libvemoCpp.so")

if(MODE STREQUAL "config")
  string(JOIN "|" _jni ${JNI_INCLUDE_DIRS})
  run("configuring the consumer" "${CMAKE_COMMAND}" -G Ninja -S "${CONSUMER}" -B "${WORK_DIR}/build"
      "-DCMAKE_PREFIX_PATH=${_prefix}" "-DEXPECTED_LIBRARY=${_library}" "-DJNI_INCLUDE_DIRS=${_jni}")
  run("building the consumer" "${CMAKE_COMMAND}" --build "${WORK_DIR}/build")
  run("running the consumer" "${CMAKE_CTEST_COMMAND}" --test-dir "${WORK_DIR}/build" --output-on-failure)
elseif(MODE STREQUAL "pkg-config")
  set(ENV{PKG_CONFIG_PATH} "${_prefix}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_LIBDIR} "")
  run("pkg-config --cflags" "${PKG_CONFIG}" --cflags vemoCpp)
  separate_arguments(_cflags UNIX_COMMAND "${_output}")
  run("pkg-config --libs" "${PKG_CONFIG}" --libs vemoCpp)
  separate_arguments(_libs UNIX_COMMAND "${_output}")
  run("pkg-config --modversion" "${PKG_CONFIG}" --modversion vemoCpp)
  string(STRIP "${_output}" _version)
  if(NOT _version STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config says version '${_version}', the build is ${VERSION}")
  endif()
  set(_jni "")
  foreach(_dir IN LISTS JNI_INCLUDE_DIRS)
    list(APPEND _jni "-I${_dir}")
  endforeach()
  file(MAKE_DIRECTORY "${WORK_DIR}/build")
  run("compiling package_consumer.c" "${C_COMPILER}" ${_cflags} -Wall -Wextra -Werror -c "${CONSUMER}/package_consumer.c"
      -o "${WORK_DIR}/build/package_consumer.o")
  run("compiling tea_round_trip.cpp" "${CXX_COMPILER}" ${_cflags} ${_jni} -Wall -Wextra -Werror
      -c "${CONSUMER}/tea_round_trip.cpp" -o "${WORK_DIR}/build/tea_round_trip.o")
  run("linking the consumer" "${CXX_COMPILER}" -o "${WORK_DIR}/build/package_consumer"
      "${WORK_DIR}/build/package_consumer.o" "${WORK_DIR}/build/tea_round_trip.o" ${_libs}
      "-Wl,-rpath,${_prefix}/lib")
  run("running the consumer" "${WORK_DIR}/build/package_consumer" "${_library}")
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "the installed package served a consumer through ${MODE}")
