# Writes the version script that libvemoCpp.so is linked with: MAP_IN (src/libvemoCpp.map.txt,
# the plain exports listed by hand) with one line for each native that JNI_HEADER, the header
# javac -h generates from NativeUtils.java, declares, after the comment that names the
# natives. Run with cmake -P; MAP_OUT is written only when its text changes, so the library
# is relinked only then.
cmake_minimum_required(VERSION 3.25)

file(READ "${JNI_HEADER}" _header)
string(REGEX MATCHALL "JNICALL Java_com_qlmx_jni_NativeUtils_[A-Za-z0-9_]+" _natives "${_header}")
if(NOT _natives)
  message(FATAL_ERROR "${JNI_HEADER} declares no native")
endif()
set(_lines "")
foreach(_native IN LISTS _natives)
  string(REPLACE "JNICALL " "" _native "${_native}")
  string(APPEND _lines "    ${_native}@S@\n")
endforeach()

file(READ "${MAP_IN}" _map)
set(_marker "/\\* natives of com\\.qlmx\\.jni\\.NativeUtils[^*]*\\*/\n")
if(NOT _map MATCHES "${_marker}")
  message(FATAL_ERROR "${MAP_IN} has no comment 'natives of com.qlmx.jni.NativeUtils' to put the natives after")
endif()
# (The map's semicolons are stood in for by @S@ meanwhile: CMake would read them as list
# separators.)
string(REPLACE ";" "@S@" _map "${_map}")
string(REGEX REPLACE "(${_marker})" "\\1${_lines}" _map "${_map}")
string(REPLACE "@S@" ";" _map "${_map}")

set(_old "")
if(EXISTS "${MAP_OUT}")
  file(READ "${MAP_OUT}" _old)
endif()
if(NOT _old STREQUAL _map)
  file(WRITE "${MAP_OUT}" "${_map}")
endif()
