# Two clean builds of the same sources and keys, in different directories, must give a
# byte-identical libvemoCpp.so, and from each build's share the same AAR, symbols zip and
# Maven publication (jars, POM, module metadata, checksums, repository metadata) as
# `./dev aar` packs and publishes them: nothing may depend on where they were built
# (absolute paths) or when (timestamps). Run with cmake -P:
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
            "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" -DVEMO_BUILD_TESTS=OFF -DVEMO_PACKAGE_AAR=ON
    OUTPUT_VARIABLE _out ERROR_VARIABLE _out RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "configure in ${_build} failed:\n${_out}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${_build}"
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _out RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "build in ${_build} failed:\n${_out}")
  endif()
  # The release's files from this build's share, as `./dev aar` makes them.
  set(_dist "${_build}/dist")
  file(MAKE_DIRECTORY "${_dist}")
  file(COPY_FILE "${_build}/lib/libvemoCpp.so" "${_dist}/libvemoCpp.so")
  foreach(_step
      "-DPARTS=${_build}/aar-part.cmake|-DNAME=vemoCpp|-DOUTPUT_DIR=${_dist}|-P|${_tree}/packaging/make_aar.cmake"
      "-DPARTS=${_build}/aar-part.cmake|-DAAR=${_dist}/vemoCpp.aar|-DSYMBOLS=${_dist}/vemoCpp-native-debug-symbols.zip|-DREPOSITORY=${_dist}/maven|-P|${_tree}/packaging/make_publication.cmake")
    string(REPLACE "|" ";" _step "${_step}")
    execute_process(COMMAND "${CMAKE_COMMAND}" ${_step} OUTPUT_VARIABLE _out ERROR_VARIABLE _out RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "packing in ${_build} failed:\n${_out}")
    endif()
  endforeach()
  list(APPEND _dists "${_dist}")
endforeach()

# Every file, byte for byte.
list(GET _dists 0 _one)
list(GET _dists 1 _two)
file(GLOB_RECURSE _files RELATIVE "${_one}" "${_one}/*")
file(GLOB_RECURSE _other_files RELATIVE "${_two}" "${_two}/*")
list(SORT _files)
list(SORT _other_files)
if(NOT _files STREQUAL _other_files)
  message(FATAL_ERROR "the two builds made different files:\n  ${_files}\n  ${_other_files}")
endif()
set(_differ "")
foreach(_file IN LISTS _files)
  file(SHA256 "${_one}/${_file}" _first)
  file(SHA256 "${_two}/${_file}" _second)
  if(NOT _first STREQUAL _second)
    list(APPEND _differ "${_file}")
  endif()
endforeach()
if(_differ)
  list(JOIN _differ "\n  " _differ)
  message(FATAL_ERROR "two builds of the same sources differ in\n  ${_differ}\n"
                      "(left in ${_one} and ${_two}; compare them with cmp -l or diffoscope)")
endif()
file(SHA256 "${_one}/libvemoCpp.so" _library)
list(LENGTH _files _count)
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "both builds gave the same libvemoCpp.so (SHA-256 ${_library}) and the same ${_count} files of the AAR and its publication")
