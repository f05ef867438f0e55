# Configures the project as an Android build (with the NDK stand-in toolchain) in a fresh
# directory and checks the outcome. Run with cmake -P:
#   SOURCE_DIR, WORK_DIR, TOOLCHAIN   where
#   ARGS         extra -D arguments, separated by |
#   EXPECT       "refused": configure must fail because of the development keys;
#                "configured": configure must succeed, leave out tests, demo and the
#                desktop stand-ins' native libraries, configure the AAR when asked, keep every key value out of CMakeCache.txt when they
#                come from a keys file, and add no -Werror (a consumer's newer compiler
#                must not break the build over a new warning);
#                anything else: configure must fail and say that text.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" ARGS "${ARGS}")
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -G Ninja -S "${SOURCE_DIR}" -B "${WORK_DIR}"
          "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" ${ARGS}
  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
set(_log "${_out}\n${_err}")
if(EXPECT STREQUAL "refused")
  if(_rc EQUAL 0)
    message(FATAL_ERROR "an Android build with development keys was configured:\n${_log}")
  endif()
  if(NOT _log MATCHES "development keys")
    message(FATAL_ERROR "configure failed, but not because of the development keys:\n${_log}")
  endif()
elseif(EXPECT STREQUAL "configured")
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "Android configure failed:\n${_log}")
  endif()
  foreach(_desktop_only IN ITEMS platform/native platform/wlt2bmps tests demo tools)
    if(EXISTS "${WORK_DIR}/${_desktop_only}")
      message(FATAL_ERROR "an Android build configured the desktop-only folder ${_desktop_only}")
    endif()
  endforeach()
  if(NOT EXISTS "${WORK_DIR}/src")
    message(FATAL_ERROR "an Android build did not configure the library")
  endif()
  if("-DVEMO_PACKAGE_AAR=ON" IN_LIST ARGS AND NOT EXISTS "${WORK_DIR}/packaging")
    message(FATAL_ERROR "an Android build with VEMO_PACKAGE_AAR=ON did not configure the AAR")
  endif()
  file(READ "${WORK_DIR}/CMakeCache.txt" _cache)
  foreach(_arg IN LISTS ARGS)
    if(_arg MATCHES "^-DVEMO_KEYS_FILE=(.*)$")
      file(STRINGS "${CMAKE_MATCH_1}" _key_lines REGEX "^VEMO_")
      foreach(_key_line IN LISTS _key_lines)
        string(REGEX REPLACE "^[A-Z_0-9]+=" "" _value "${_key_line}")
        string(FIND "${_cache}" "${_value}" _at)
        if(NOT _at EQUAL -1)
          message(FATAL_ERROR "a key value from the keys file stands in CMakeCache.txt")
        endif()
      endforeach()
    endif()
  endforeach()
  file(GLOB_RECURSE _build_files "${WORK_DIR}/*.ninja")
  foreach(_build_file IN LISTS _build_files)
    file(STRINGS "${_build_file}" _werror REGEX "-Werror")
    if(_werror)
      message(FATAL_ERROR "an Android build compiles with -Werror (${_build_file})")
    endif()
  endforeach()
else()
  if(_rc EQUAL 0)
    message(FATAL_ERROR "configure succeeded, expected it to fail with '${EXPECT}':\n${_log}")
  endif()
  # CMake wraps its error messages: compare with the white space folded.
  string(REGEX REPLACE "[ \n]+" " " _flat_log "${_log}")
  if(NOT _flat_log MATCHES "${EXPECT}")
    message(FATAL_ERROR "configure failed, but without '${EXPECT}':\n${_log}")
  endif()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
