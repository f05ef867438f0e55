# Every way in through which a secret passes runs its work in a secret scope
# (src/base/secret_scope.h), so that what the work leaves in the stack and the registers is
# gone when it returns: each native (Java_*), JNI_OnUnload and each export of
# src/libvemoCpp.map.txt defined in src/, whose body must call vemo::secretWork, except the
# entries that hold no secret:
#   - the module loader's and the photo bridge's (paths, class loaders, image bytes) and
#     the compatibility entries (loadDexFile, checkFunction), by their files;
#   - hexCharToValue and isJStringEmpty, which hold one character or a length.
# sm4.h's functions are exports like the others (crypto/sm4.cpp), so every SM4 path runs
# inside their scope.
# Run with cmake -P, SOURCE_DIR set to the project's root.
cmake_minimum_required(VERSION 3.25)

set(_exempt_files "src/loader/loader_natives.cpp" "src/photo/photo_natives.cpp"
                  "src/bridge/compatibility_natives.cpp")
set(_exempt_names hexCharToValue isJStringEmpty)

file(READ "${SOURCE_DIR}/src/libvemoCpp.map.txt" _map)
string(REGEX REPLACE "/\\*([^*]|\\*[^/])*\\*/" "" _map "${_map}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*;" _exports "${_map}")
string(REPLACE ";;" ";" _exports "${_exports}")
list(FILTER _exports EXCLUDE REGEX "^(global|local|_Z.*)$")

set(_problems "")
set(_checked "")
file(GLOB_RECURSE _files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.cpp")
foreach(_file IN LISTS _files)
  if(_file IN_LIST _exempt_files)
    continue()
  endif()
  file(READ "${SOURCE_DIR}/${_file}" _text)
  string(REGEX REPLACE "//[^\n]*" "" _code "${_text}")
  string(REGEX REPLACE "/\\*([^*]|\\*[^/])*\\*/" "" _code "${_code}")
  # Semicolons would split CMake lists; braces are the only tokens that matter here.
  string(REPLACE ";" "@S@" _code "${_code}")
  string(REGEX MATCHALL "[{}]|[^{}]+" _tokens "${_code}")
  set(_depth 0)
  set(_in "")
  set(_body "")
  foreach(_token IN LISTS _tokens)
    if(_in)
      if(_token STREQUAL "{")
        math(EXPR _depth "${_depth} + 1")
      elseif(_token STREQUAL "}")
        math(EXPR _depth "${_depth} - 1")
      endif()
      if(_depth EQUAL 0)
        if(NOT _body MATCHES "secretWork")
          list(APPEND _problems "${_file}: ${_in} does not run its work in vemo::secretWork")
        endif()
        list(APPEND _checked "${_in}")
        set(_in "")
        set(_body "")
      else()
        string(APPEND _body "${_token}")
      endif()
      continue()
    endif()
    if(_token STREQUAL "{")
      # A function body opens right after its parameter list: `name(...) {`.
      if(_last MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t\n]*\\([^()]*(\\([^()]*\\)[^()]*)*\\)[ \t\n]*(noexcept)?[ \t\n]*$")
        set(_name "${CMAKE_MATCH_1}")
        if((_name MATCHES "^Java_" OR _name STREQUAL "JNI_OnUnload" OR _name IN_LIST _exports)
           AND NOT _name IN_LIST _exempt_names)
          set(_in "${_name}")
          set(_depth 1)
          set(_body "")
        endif()
      endif()
    elseif(NOT _token STREQUAL "}")
      set(_last "${_token}")
    endif()
  endforeach()
endforeach()

if(_problems)
  list(JOIN _problems "\n  " _problems)
  message(FATAL_ERROR "entries outside the secret scope:\n  ${_problems}")
endif()
list(LENGTH _checked _count)
message(STATUS "${_count} entries run their work in vemo::secretWork")
