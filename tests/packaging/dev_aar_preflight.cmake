# `./dev aar` before it builds anything: with something missing it prints one line per
# problem, each naming it and the fix, exits with status 1 and leaves no build directory;
# with everything there, `./dev aar --check` says nothing and exits with 0. Run with cmake -P:
#   SOURCE_DIR   the source tree (its dev and CMakeLists.txt are copied into a scratch tree,
#                where ./dev runs, so that nothing it might build lands in the real one)
#   WORK_DIR     scratch directory
# The NDKs are folders with what `./dev` reads of an NDK: source.properties and the toolchain
# file's place.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
file(STRINGS "${SOURCE_DIR}/CMakeLists.txt" _min REGEX "^set\\(VEMO_NDK_MIN_MAJOR [0-9]+\\)")
string(REGEX REPLACE "[^0-9]" "" _min "${_min}")
math(EXPR _older "${_min} - 1")
foreach(_ndk "new|${_min}.0.13004108" "old|${_older}.1.12297006")
  string(REPLACE "|" ";" _ndk "${_ndk}")
  list(GET _ndk 0 _name)
  list(GET _ndk 1 _revision)
  file(WRITE "${WORK_DIR}/ndk-${_name}/source.properties" "Pkg.Desc = Android NDK\nPkg.Revision = ${_revision}\n")
  file(WRITE "${WORK_DIR}/ndk-${_name}/build/cmake/android.toolchain.cmake" "")
endforeach()
file(MAKE_DIRECTORY "${WORK_DIR}/not-an-ndk")
file(WRITE "${WORK_DIR}/own.keys" "")
file(WRITE "${WORK_DIR}/bcprov.jar" "")
set(NEW "ANDROID_NDK=${WORK_DIR}/ndk-new")
set(KEYS "VEMO_KEYS_FILE=${WORK_DIR}/own.keys")

# case(<name> ENV <VAR=value>... ARGS <dev's arguments>... SAYS <pattern>...): what standard
# error must say, one pattern a line and in order, or SAYS ready for silence and status 0.
set(_cases "")
function(case name)
  cmake_parse_arguments(PARSE_ARGV 1 _case "" "" "ENV;ARGS;SAYS")
  set(_cases ${_cases} ${name} PARENT_SCOPE)
  set(_env_${name} "${_case_ENV}" PARENT_SCOPE)
  set(_args_${name} "${_case_ARGS}" PARENT_SCOPE)
  set(_says_${name} "${_case_SAYS}" PARENT_SCOPE)
endfunction()
case(nothing_given ARGS aar SAYS
     "ANDROID_NDK is not set: set it to the folder of an Android NDK r${_min} or newer .*"
     "no keys file: .* set VEMO_KEYS_FILE=/path/to/it .* or VEMO_ALLOW_DEV_KEYS=ON .*")
case(not_an_ndk ENV "ANDROID_NDK=${WORK_DIR}/not-an-ndk" "${KEYS}" ARGS aar SAYS
     "ANDROID_NDK=.*/not-an-ndk is not an Android NDK .*: set it to the folder of an NDK r${_min} or newer")
case(ndk_too_old ENV "ANDROID_NDK=${WORK_DIR}/ndk-old" "${KEYS}" ARGS aar SAYS
     "the NDK at .*/ndk-old is r${_older} \\(${_older}.1.12297006\\), older than r${_min}: install NDK r${_min} or newer .* and set ANDROID_NDK to it")
case(no_keys_file ENV "${NEW}" ARGS aar SAYS
     "no keys file: an Android build refuses the development keys. .*VEMO_KEYS_FILE.*")
case(keys_file_missing ENV "${NEW}" "VEMO_KEYS_FILE=${WORK_DIR}/missing.keys" ARGS aar SAYS
     "VEMO_KEYS_FILE=.*/missing.keys is not a readable file: write the two keys there .*")
case(bouncy_castle_missing ENV "${NEW}" "${KEYS}" "VEMO_BCPROV_JAR=${WORK_DIR}/missing.jar" ARGS aar SAYS
     "no Bouncy Castle jar at VEMO_BCPROV_JAR=.*/missing.jar: set it to bcprov-jdk18on-1.72.jar .*")
case(everything_given ENV "${NEW}" "${KEYS}" "VEMO_BCPROV_JAR=${WORK_DIR}/bcprov.jar" ARGS aar --check SAYS ready)
case(dev_keys_allowed ENV "${NEW}" VEMO_ALLOW_DEV_KEYS=ON ARGS aar --check SAYS ready)

set(_failures "")
foreach(_name IN LISTS _cases)
  set(_environment ${_env_${_name}})
  set(_arguments ${_args_${_name}})
  set(_expected ${_says_${_name}})
  set(_tree "${WORK_DIR}/tree-${_name}")
  file(MAKE_DIRECTORY "${_tree}")
  file(COPY "${SOURCE_DIR}/dev" "${SOURCE_DIR}/CMakeLists.txt" DESTINATION "${_tree}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=ANDROID_NDK --unset=VEMO_KEYS_FILE --unset=VEMO_ALLOW_DEV_KEYS
            --unset=VEMO_BCPROV_JAR ${_environment} bash "${_tree}/dev" ${_arguments}
    OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  string(STRIP "${_err}" _err)
  set(_why "")
  if(EXISTS "${_tree}/build")
    set(_why "it left ${_tree}/build behind")
  elseif(_expected STREQUAL "ready")
    if(NOT _rc EQUAL 0 OR _err OR _out)
      set(_why "with everything given it exits with ${_rc}, saying '${_out}${_err}'")
    endif()
  elseif(NOT _rc EQUAL 1)
    set(_why "it exits with '${_rc}', not 1")
  else()
    # (A ; in a line would split it as a list: it becomes a comma, which . matches.)
    string(REPLACE ";" "," _lines "${_err}")
    string(REPLACE "\n" ";" _lines "${_lines}")
    list(LENGTH _lines _count)
    list(LENGTH _expected _wanted)
    if(NOT _count EQUAL _wanted)
      set(_why "it says ${_count} lines, not ${_wanted}")
    else()
      foreach(_line _pattern IN ZIP_LISTS _lines _expected)
        if(NOT _line MATCHES "^dev aar: ${_pattern}$")
          set(_why "'${_line}' does not say '${_pattern}'")
        endif()
      endforeach()
    endif()
  endif()
  if(_why)
    list(APPEND _failures "${_name}: ${_why}\n    standard error: ${_err}")
  endif()
endforeach()
if(_failures)
  list(JOIN _failures "\n  " _failures)
  message(FATAL_ERROR "./dev aar before building:\n  ${_failures}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
list(LENGTH _cases _count)
message(STATUS "./dev aar names each missing piece and how to fix it, before it builds (${_count} cases)")
