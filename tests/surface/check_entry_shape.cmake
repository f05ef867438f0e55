# Every way in from Java is guarded the same way: each Java_* entry, each export of
# src/libvemoCpp.map.txt that takes a JNIEnv*, and JNI_OnUnload is one statement,
#
#   return vemo::entry(env, failure, [&] { ...the whole work... });   (or, for void,
#   vemo::entry(env, [&] { ... });)
#
# with nothing but constants before the lambda, so no work runs outside the guard. The
# natives live in a file named *_natives.cpp that includes the header javac generates from
# NativeUtils.java (so the compiler checks each against its Java declaration); a plain
# export that takes a JNIEnv* in a *_natives.cpp or *_exports.cpp. A Java_* function that
# the map does not export fails too.
# Run with cmake -P, SOURCE_DIR set to the project's root.
cmake_minimum_required(VERSION 3.25)

set(_ws "[ \t\n]*")

# The names the map exports.
file(READ "${SOURCE_DIR}/src/libvemoCpp.map.txt" _map)
string(REGEX REPLACE "/\\*([^*]|\\*[^/])*\\*/" "" _map "${_map}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*;" _exports "${_map}")
string(REPLACE ";;" ";" _exports "${_exports}")
list(FILTER _exports EXCLUDE REGEX "^(global|local)$")

set(_problems "")
set(_defined "")

# The top-level function definitions of `text` (comments and preprocessor lines gone) whose
# name is a Java_* entry or an export: for each, "name" in _found_names, its parameters in
# _params_<name> and the text of its body at its own nesting level (what nested blocks,
# the lambda's body among them, hold is left out) in _outer_<name>.
function(find_definitions text)
  # Semicolons would split CMake lists; they are stood in for by @S@.
  string(REPLACE ";" "@S@" text "${text}")
  string(REGEX MATCHALL "[{}]|[^{}]+" _tokens "${text}")
  set(_stack "")  # "open" for a block that is a namespace or extern "C", "block" otherwise
  set(_head "")
  set(_in_body "")
  set(_body_depth 0)
  set(_found "")
  foreach(_token IN LISTS _tokens)
    if(_in_body)
      if(_token STREQUAL "{")
        math(EXPR _body_depth "${_body_depth} + 1")
      elseif(_token STREQUAL "}")
        if(_body_depth EQUAL 0)
          set(_outer_${_in_body} "${_outer}" PARENT_SCOPE)
          set(_in_body "")
          set(_head "")
        else()
          math(EXPR _body_depth "${_body_depth} - 1")
        endif()
      elseif(_body_depth EQUAL 0)
        string(APPEND _outer "${_token}")
      endif()
      continue()
    endif()
    if(_token STREQUAL "{")
      if(_head MATCHES "(^|@S@)${_ws}(extern${_ws}\"C\"|namespace[^@(]*)${_ws}$")
        list(APPEND _stack open)
      elseif(_stack MATCHES "block" OR NOT _head MATCHES "([A-Za-z_][A-Za-z0-9_]*)${_ws}\\(([^@]*)\\)${_ws}(noexcept)?${_ws}$")
        list(APPEND _stack block)
      else()
        set(_name "${CMAKE_MATCH_1}")
        set(_params "${CMAKE_MATCH_2}")
        if(_name MATCHES "^Java_" OR _name IN_LIST _exports)
          set(_in_body "${_name}")
          set(_outer "")
          set(_body_depth 0)
          list(APPEND _found "${_name}")
          set(_params_${_name} "${_params}" PARENT_SCOPE)
        else()
          list(APPEND _stack block)
        endif()
      endif()
      set(_head "")
    elseif(_token STREQUAL "}")
      list(POP_BACK _stack)
      set(_head "")
    else()
      # Only what follows the last statement counts towards the next definition's head.
      string(REGEX REPLACE "^.*@S@" "" _tail "${_token}")
      set(_head "${_tail}")
    endif()
  endforeach()
  set(_found_names "${_found}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE _files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.cpp")
foreach(_file IN LISTS _files)
  file(READ "${SOURCE_DIR}/${_file}" _text)
  if(NOT _text MATCHES "JNIEnv|Java_com_qlmx_jni_NativeUtils_|JNI_OnUnload")
    continue()
  endif()
  string(REGEX REPLACE "//[^\n]*" "" _code "${_text}")
  string(REGEX REPLACE "/\\*([^*]|\\*[^/])*\\*/" "" _code "${_code}")
  string(REGEX REPLACE "(^|\n)#[^\n]*" "\\1" _code "${_code}")
  find_definitions("${_code}")
  foreach(_name IN LISTS _found_names)
    set(_is_native FALSE)
    if(_name MATCHES "^Java_" OR _name STREQUAL "JNI_OnUnload")
      set(_is_native TRUE)
    elseif(NOT _params_${_name} MATCHES "JNIEnv")
      continue()  # a plain export over caller buffers or values: no guard needed
    endif()
    list(APPEND _defined "${_name}")
    if(NOT _name IN_LIST _exports)
      list(APPEND _problems "${_file}: ${_name} is defined but not exported by src/libvemoCpp.map.txt")
    endif()
    if(_is_native AND NOT _file MATCHES "_natives\\.cpp$")
      list(APPEND _problems "${_file}: ${_name} belongs in a file named *_natives.cpp")
    elseif(NOT _file MATCHES "_(natives|exports)\\.cpp$")
      list(APPEND _problems "${_file}: ${_name} belongs in a file named *_natives.cpp or *_exports.cpp")
    endif()
    if(_name MATCHES "^Java_" AND NOT _text MATCHES "\n#include \"com_qlmx_jni_NativeUtils.h\"")
      list(APPEND _problems "${_file}: defines ${_name} without including com_qlmx_jni_NativeUtils.h")
    endif()
    # The body at its own level: "return vemo::entry(env|nullptr, constants, [&] );" with
    # the lambda's body (a nested block) left out.
    set(_shape "^${_ws}(return[ \t\n]+)?vemo::entry\\(${_ws}(env|nullptr)${_ws}(,[^(),]*)?,${_ws}\\[[&=]?\\]${_ws}(\\(${_ws}\\))?${_ws}(->[^(){}]*)?${_ws}\\)${_ws}@S@${_ws}$")
    if(NOT _outer_${_name} MATCHES "${_shape}")
      string(REPLACE "@S@" ";" _seen "${_outer_${_name}}")
      string(REGEX REPLACE "[ \t\n]+" " " _seen "${_seen}")
      list(APPEND _problems "${_file}: ${_name} does not hand its whole work to vemo::entry (its body outside the lambda: '${_seen}')")
    endif()
  endforeach()
endforeach()

# Every native, every JNIEnv-taking export and JNI_OnUnload of the map was found and checked.
foreach(_name IN LISTS _exports)
  if(_name MATCHES "^Java_" OR _name STREQUAL "JNI_OnUnload")
    if(NOT _name IN_LIST _defined)
      list(APPEND _problems "src/libvemoCpp.map.txt: ${_name} has no definition in src/ that this check could read")
    endif()
  endif()
endforeach()

if(_problems)
  list(JOIN _problems "\n  " _problems)
  message(FATAL_ERROR "entries not of the one shape:\n  ${_problems}")
endif()
list(LENGTH _defined _count)
message(STATUS "${_count} entries hand their whole work to vemo::entry")
