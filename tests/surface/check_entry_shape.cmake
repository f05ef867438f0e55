# What the compiler cannot see of the entries (src/bridge/boundary.h): that each native of
# NativeUtils (every Java_* function that the header javac -h generates declares), each
# plain export of the map that takes a JNIEnv*, and JNI_OnUnload is one statement that hands
# its whole work to the guard of its kind, with nothing but a constant before the lambda,
#
#   return vemo::nativeEntry(env, failure, [&] ...     for a native
#   return vemo::exportEntry(failure, [&] ...          for an export and JNI_OnUnload
#
# and that a native lives in a *_natives.cpp, an export in a *_natives.cpp or *_exports.cpp.
# (That each Java_* definition matches a declaration of NativeUtils.java, and each export one
# of the public headers, the compiler checks: -Wmissing-declarations, with Clang
# -Wmissing-prototypes.)
# Run with cmake -P; SOURCE_DIR is the project's root, JNI_HEADER the generated header.
cmake_minimum_required(VERSION 3.25)

file(READ "${JNI_HEADER}" _header)
string(REGEX MATCHALL "JNICALL Java_com_qlmx_jni_NativeUtils_[A-Za-z0-9_]+" _natives "${_header}")
list(TRANSFORM _natives REPLACE "^JNICALL " "")

file(READ "${SOURCE_DIR}/src/libvemoCpp.map.txt" _map)
string(REPLACE ";" " " _map "${_map}")
string(REGEX REPLACE "/\\*([^*]|\\*[^/])*\\*/" "" _map "${_map}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" _exports "${_map}")
list(FILTER _exports EXCLUDE REGEX "^(global|local)$")

set(_problems "")
set(_found "")
file(GLOB_RECURSE _files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.cpp")
foreach(_file IN LISTS _files)
  file(READ "${SOURCE_DIR}/${_file}" _code)
  string(REGEX REPLACE "//[^\n]*" "" _code "${_code}")
  string(REGEX REPLACE "/\\*([^*]|\\*[^/])*\\*/" "" _code "${_code}")
  string(REPLACE ";" "@S@" _code "${_code}")
  # Each definition of a function: its head, parameters and the start of its body, up to
  # the guard's lambda where there is one.
  string(REGEX MATCHALL "[A-Za-z0-9_]+\\([^()]*\\)[ \t\n]*(noexcept[ \t\n]*)?{[^[{}]*" _definitions "${_code}")
  foreach(_definition IN LISTS _definitions)
    if(NOT _definition MATCHES "^([A-Za-z0-9_]+)\\(([^()]*)\\)[^{]*{(.*)$")
      continue()
    endif()
    set(_name "${CMAKE_MATCH_1}")
    set(_params "${CMAKE_MATCH_2}")
    set(_body "${CMAKE_MATCH_3}")
    if(_name IN_LIST _natives)
      set(_guard "nativeEntry\\(env,")
      set(_wanted "return vemo::nativeEntry(env, failure, [&] { ... })")
      set(_home "_natives")
    elseif(_name IN_LIST _exports AND (_params MATCHES "JNIEnv" OR _name STREQUAL "JNI_OnUnload"))
      set(_guard "exportEntry\\(")
      set(_wanted "return vemo::exportEntry(failure, [&] { ... })")
      set(_home "_(natives|exports)")
    else()
      continue()
    endif()
    list(APPEND _found "${_name}")
    if(NOT _file MATCHES "${_home}\\.cpp$")
      string(APPEND _problems "\n  ${_file}: ${_name} belongs in a file named *${_home}.cpp")
    endif()
    if(NOT _body MATCHES "^[ \t\n]*return[ \t\n]+vemo::${_guard}[^()@]*$")
      string(REGEX REPLACE "[ \t\n]+" " " _seen "${_body}")
      string(REPLACE "@S@" ";" _seen "${_seen}")
      string(STRIP "${_seen}" _seen)
      string(APPEND _problems "\n  ${_file}: ${_name} does not begin '${_wanted}' but '${_seen}'")
    endif()
  endforeach()
endforeach()

foreach(_name IN LISTS _natives ITEMS JNI_OnUnload)
  if(NOT _name IN_LIST _found)
    string(APPEND _problems "\n  ${_name}: no definition found in src/")
  endif()
endforeach()

if(_problems)
  message(FATAL_ERROR "entries not of the one shape:${_problems}")
endif()
list(LENGTH _found _count)
message(STATUS "${_count} entries hand their whole work to the guard of their kind")
