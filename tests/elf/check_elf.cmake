# Checks of the built libvemoCpp.so as a shipped file, run with cmake -P:
#   -DCHECK=exports    its dynamic symbols are exactly the names that the version script
#                      EXPORT_MAP lists as global (the one list of the library's exports)
#   -DCHECK=alignment  every LOAD segment is aligned to at least 16 KB (Android's large pages)
#   -DCHECK=needed     it needs only the platform's C libraries, the two Android ones and,
#                      where SHARED_UNWINDER is ON (the GCC build), the shared unwinder
#                      libgcc_s; in particular no shared C++ runtime, neither as a needed
#                      library nor in its version references
#   -DCHECK=toolchain  its .comment names Clang 19 and LLD 19 and no GCC: the NDK's
#                      toolchain family built every object linked in
#   -DCHECK=no_streams nothing of the C++ runtime's streams, locales or wide characters is
#                      linked in (they would add over half a megabyte to the library)
#   -DCHECK=size       stripped (with STRIP), it is at most BUDGET bytes
#   -DCHECK=imports    every symbol it imports is on the list PLATFORM_LIST (functions
#                      available at Android platform level 21, and the desktop names of
#                      the toolchain TOOLCHAIN)
#   -DCHECK=debug_paths its debug information names each of the library's source files by
#                      its path in the source tree SOURCE_DIR (a generated one by its path in
#                      the build tree BINARY_DIR) with "." as the compilation directory, and
#                      no string in it holds either tree's absolute path: a symbolizer given
#                      the source tree finds the files, wherever the library was built
#                      (read with DWARF_READELF, GNU readelf)
# LIBRARY names the file; NM, READELF and STRIP the binutils for its CPU.
cmake_minimum_required(VERSION 3.25)

function(run_tool out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${_rc}): ${_err}")
  endif()
  string(REPLACE "\n" ";" _lines "${_out}")
  set(${out} "${_lines}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "no library at ${LIBRARY}")
endif()

if(CHECK STREQUAL "exports")
  # The names between "global:" and "local:", comments removed. (The map's semicolons are
  # blanked first: CMake would read them as list separators.)
  file(READ "${EXPORT_MAP}" _map)
  string(REPLACE ";" " " _map "${_map}")
  string(REGEX REPLACE "/\\*[^*]*\\*+([^/*][^*]*\\*+)*/" "" _map "${_map}")
  string(REGEX REPLACE ".*global:(.*)local:.*" "\\1" _globals "${_map}")
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" _expected "${_globals}")
  if(NOT _expected)
    message(FATAL_ERROR "no global names found in ${EXPORT_MAP}")
  endif()
  run_tool(_lines "${NM}" -D --defined-only "${LIBRARY}")
  set(_actual "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ ]+)$")
      list(APPEND _actual "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(_missing ${_expected})
  list(REMOVE_ITEM _missing ${_actual})
  set(_extra ${_actual})
  list(REMOVE_ITEM _extra ${_expected})
  list(LENGTH _expected _expected_count)
  list(LENGTH _actual _actual_count)
  if(_missing OR _extra)
    foreach(_name IN ITEMS _missing _extra)
      if(NOT ${_name})
        set(${_name} "(none)")
      endif()
      list(JOIN ${_name} "\n  " ${_name})
    endforeach()
    message(FATAL_ERROR "exported symbols differ from the expected ${_expected_count} "
                        "(found ${_actual_count})\nmissing:\n  ${_missing}\nunexpected:\n  ${_extra}")
  endif()
  message(STATUS "exactly the ${_expected_count} expected symbols are exported")

elseif(CHECK STREQUAL "alignment")
  run_tool(_lines "${READELF}" -lW "${LIBRARY}")
  set(_loads 0)
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^ *LOAD .* (0x[0-9a-fA-F]+)$")
      math(EXPR _align "${CMAKE_MATCH_1}")
      math(EXPR _loads "${_loads} + 1")
      if(_align LESS 16384)
        message(FATAL_ERROR "LOAD segment aligned to ${_align} bytes, less than 16 KB:\n${_line}")
      endif()
    endif()
  endforeach()
  if(_loads EQUAL 0)
    message(FATAL_ERROR "no LOAD segment found in ${LIBRARY}")
  endif()
  message(STATUS "all ${_loads} LOAD segments are aligned to 16 KB or more")

elseif(CHECK STREQUAL "needed")
  run_tool(_lines "${READELF}" -dW "${LIBRARY}")
  set(_needed "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "\\(NEEDED\\).*\\[(.+)\\]")
      set(_library "${CMAKE_MATCH_1}")
      list(APPEND _needed "${_library}")
      # Android's names, or glibc's with a version suffix; glibc's dynamic loader is
      # glibc's own part of libc (ld-linux.so.2 on i386, ld-linux-<cpu>.so.N elsewhere).
      # libgcc_s.so.1 is the process's one unwinder, which the desktop library shares with
      # its callers so that they can catch its exceptions.
      set(_allowed "lib(log|android|m|dl|c)\\.so(\\.[0-9]+)?|ld-linux(-[a-z0-9_-]+)?\\.so\\.[0-9]+")
      if(SHARED_UNWINDER)
        string(APPEND _allowed "|libgcc_s\\.so\\.1")
      endif()
      if(NOT _library MATCHES "^(${_allowed})$")
        message(FATAL_ERROR "the library needs ${_library}, which is not a platform library")
      endif()
    endif()
  endforeach()
  # The libraries its symbol versions refer to ("File: libgcc_s.so.1"): the same rule.
  run_tool(_versions "${READELF}" -VW "${LIBRARY}")
  foreach(_line IN LISTS _versions)
    if(_line MATCHES "File: (lib(stdc\\+\\+|c\\+\\+|c\\+\\+abi|unwind)[^ ]*)" OR
       (NOT SHARED_UNWINDER AND _line MATCHES "File: (libgcc_s[^ ]*)"))
      message(FATAL_ERROR "the library has symbol versions of ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  message(STATUS "needed: ${_needed}")

elseif(CHECK STREQUAL "toolchain")
  run_tool(_comment "${READELF}" -p .comment "${LIBRARY}")
  string(JOIN "\n" _text ${_comment})
  if(NOT _text MATCHES "clang version 19\\." OR NOT _text MATCHES "LLD 19\\." OR _text MATCHES "GCC: ")
    message(FATAL_ERROR "the library's .comment does not name Clang 19 and LLD 19 alone:\n${_text}")
  endif()
  message(STATUS "built with Clang 19 and linked with LLD 19")

elseif(CHECK STREQUAL "no_streams")
  # All symbols, local ones included: the statically linked runtime's are local. Their
  # namespace is std:: or std::__cxx11:: in libstdc++, std::__1:: in libc++ and
  # std::__ndk1:: in the NDK's libc++.
  run_tool(_lines "${NM}" -C "${LIBRARY}")
  set(_found "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "std::(__cxx11::|__1::|__ndk1::)?(locale|ios_base|basic_ios<|basic_streambuf<|basic_[io]?stream<|basic_[io]?stringstream<|basic_stringbuf<|[io]?stream[^a-z_]|[io]?stringstream[^a-z_]|wstring|ctype<|codecvt<|num_get<|num_put<)")
      list(APPEND _found "${_line}")
    endif()
  endforeach()
  list(LENGTH _found _count)
  if(_count GREATER 0)
    list(SUBLIST _found 0 10 _shown)
    list(JOIN _shown "\n  " _shown)
    message(FATAL_ERROR "${_count} symbols of the C++ runtime's streams or locales are linked in, "
                        "for example:\n  ${_shown}")
  endif()
  message(STATUS "no stream, locale or wide-character code of the C++ runtime is linked in")

elseif(CHECK STREQUAL "size")
  get_filename_component(_name "${LIBRARY}" NAME)
  set(_stripped "${CMAKE_CURRENT_BINARY_DIR}/${_name}.size-check")
  run_tool(_unused "${STRIP}" -o "${_stripped}" "${LIBRARY}")
  file(SIZE "${_stripped}" _size)
  file(REMOVE "${_stripped}")
  if(_size GREATER BUDGET)
    message(FATAL_ERROR "the stripped library has ${_size} bytes, more than its budget of ${BUDGET}")
  endif()
  message(STATUS "the stripped library has ${_size} bytes (budget ${BUDGET})")

elseif(CHECK STREQUAL "imports")
  # Entries of the platform's libraries, the desktop's and those of this build's toolchain
  # (TOOLCHAIN: clang or gcc); another toolchain's desktop names are not available.
  file(STRINGS "${PLATFORM_LIST}" _entries REGEX "^[^#]")
  set(_available "")
  foreach(_entry IN LISTS _entries)
    if(_entry MATCHES "^([^ ]+) +([^ ]+)")
      set(_name "${CMAKE_MATCH_1}")
      set(_library "${CMAKE_MATCH_2}")
      if(NOT _library MATCHES "^desktop-" OR _library STREQUAL "desktop-${TOOLCHAIN}")
        list(APPEND _available "${_name}")
      endif()
    endif()
  endforeach()
  run_tool(_lines "${NM}" -D --undefined-only "${LIBRARY}")
  set(_imports "")
  set(_unlisted "")
  foreach(_line IN LISTS _lines)
    # "U name@VERSION" or "w name": the name without glibc's symbol version.
    if(_line MATCHES "^ *[A-Za-z] ([^ @]+)")
      list(APPEND _imports "${CMAKE_MATCH_1}")
      if(NOT CMAKE_MATCH_1 IN_LIST _available)
        list(APPEND _unlisted "${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  if(NOT _imports)
    message(FATAL_ERROR "no imports found in ${LIBRARY}")
  endif()
  if(_unlisted)
    list(JOIN _unlisted "\n  " _unlisted)
    message(FATAL_ERROR "imports not known to be available at platform level 21 "
                        "(check, then add to ${PLATFORM_LIST}):\n  ${_unlisted}")
  endif()
  list(LENGTH _imports _count)
  message(STATUS "all ${_count} imports are on the level-21 list")

elseif(CHECK STREQUAL "debug_paths")
  foreach(_tree "${SOURCE_DIR}" "${BINARY_DIR}")
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" _pattern "${_tree}")
    file(STRINGS "${LIBRARY}" _hits REGEX "${_pattern}")
    if(_hits)
      list(GET _hits 0 _hit)
      message(FATAL_ERROR "the library holds the build's absolute path ${_tree}: '${_hit}'")
    endif()
  endforeach()
  # The compilation units' own entries only (depth 1): name and compilation directory. A
  # unit of an outside static library (the C++ runtime's) keeps its own absolute paths.
  execute_process(COMMAND "${DWARF_READELF}" --debug-dump=info --dwarf-depth=1 -W "${LIBRARY}"
                  OUTPUT_VARIABLE _info RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "readelf cannot read the debug information of ${LIBRARY}")
  endif()
  string(REPLACE "Compilation Unit @" ";" _units "${_info}")
  set(_ours 0)
  set(_wrong "")
  foreach(_unit IN LISTS _units)
    # "DW_AT_name : (line_strp) (offset: 0x9a1): src/crypto/tea.cpp": the value follows the
    # last "): ", or the form "(string) " where readelf gives the string inline.
    if(NOT _unit MATCHES "DW_AT_comp_dir[^\n]*")
      continue()
    endif()
    string(REGEX REPLACE "^DW_AT_comp_dir[ ]*: (.*\\): |\\([a-z_]+\\) )?" "" _comp_dir "${CMAKE_MATCH_0}")
    string(REGEX MATCH "DW_AT_name[^\n]*" _name "${_unit}")
    string(REGEX REPLACE "^DW_AT_name[ ]*: (.*\\): |\\([a-z_]+\\) )?" "" _name "${_name}")
    if(IS_ABSOLUTE "${_comp_dir}")
      continue()
    endif()
    if(NOT _comp_dir STREQUAL "." OR IS_ABSOLUTE "${_name}"
       OR NOT (EXISTS "${SOURCE_DIR}/${_name}" OR EXISTS "${BINARY_DIR}/${_name}"))
      list(APPEND _wrong "${_comp_dir} + ${_name}")
    elseif(_name MATCHES "^src/")
      math(EXPR _ours "${_ours} + 1")
    endif()
  endforeach()
  if(_wrong)
    list(JOIN _wrong "\n  " _wrong)
    message(FATAL_ERROR "compilation units whose directory and name do not lead to a file of the "
                        "source or build tree (relative to the source tree's root):\n  ${_wrong}")
  endif()
  if(_ours EQUAL 0)
    message(FATAL_ERROR "no compilation unit names a source file as src/...")
  endif()
  message(STATUS "${_ours} compilation units name their source files by their paths in the source tree")

else()
  message(FATAL_ERROR "unknown CHECK '${CHECK}'")
endif()
