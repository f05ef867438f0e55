# Two clean builds of the same sources and keys, in different directories, must give a
# byte-identical libvemoCpp.so: nothing in it may depend on where it was built (absolute
# paths) or when (timestamps). Run with cmake -P:
#   SOURCE_DIR  the source tree (copied twice, without build trees and .git)
#   WORK_DIR    scratch directory, removed on success
#   TOOLCHAIN   toolchain file relative to the source tree, or empty for the build machine
#   BUILD_TYPE  CMAKE_BUILD_TYPE of both builds
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")

# Paths of different lengths and names, so that any path that leaks shows.
set(_trees "${WORK_DIR}/a/src" "${WORK_DIR}/second-copy/deeper/sources")
file(GLOB _entries LIST_DIRECTORIES true "${SOURCE_DIR}/*" "${SOURCE_DIR}/.[!.]*")
set(_hashes "")
foreach(_tree IN LISTS _trees)
  file(MAKE_DIRECTORY "${_tree}")
  foreach(_entry IN LISTS _entries)
    get_filename_component(_name "${_entry}" NAME)
    if(NOT _name MATCHES "^(build|\\.git)$")
      file(COPY "${_entry}" DESTINATION "${_tree}")
    endif()
  endforeach()
  set(_build "${_tree}-build")
  set(_toolchain_arg "")
  if(TOOLCHAIN)
    set(_toolchain_arg "-DCMAKE_TOOLCHAIN_FILE=${_tree}/${TOOLCHAIN}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -G Ninja -S "${_tree}" -B "${_build}" ${_toolchain_arg}
            "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" -DVEMO_BUILD_TESTS=OFF
    OUTPUT_VARIABLE _out ERROR_VARIABLE _out RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "configure in ${_build} failed:\n${_out}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${_build}" --target vemoCpp
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _out RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "build in ${_build} failed:\n${_out}")
  endif()
  file(SHA256 "${_build}/lib/libvemoCpp.so" _hash)
  list(APPEND _hashes "${_hash}")
  list(APPEND _libraries "${_build}/lib/libvemoCpp.so")
endforeach()

list(GET _hashes 0 _first)
list(GET _hashes 1 _second)
if(NOT _first STREQUAL _second)
  list(GET _libraries 0 _one)
  list(GET _libraries 1 _two)
  message(FATAL_ERROR "two builds of the same sources differ:\n  ${_one}\n  ${_two}\n"
                      "(left in place; compare them with cmp -l or diffoscope)")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "both builds gave the same libvemoCpp.so (SHA-256 ${_first})")
