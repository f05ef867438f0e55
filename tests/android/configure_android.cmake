# Configures the project as an Android build (with the NDK stand-in toolchain) in a fresh
# directory and checks the outcome. Run with cmake -P:
#   SOURCE_DIR, WORK_DIR, TOOLCHAIN   where
#   ARGS         extra -D arguments, separated by |; "--preset=NAME" configures through
#                that preset, with ANDROID_NDK naming a folder whose NDK toolchain file is
#                the stand-in
#   EXPECT       "refused:PATTERN": configure must fail, saying something that matches
#                PATTERN; "configured": configure must succeed and leave out tests, demo
#                and the desktop stand-ins.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" ARGS "${ARGS}")
set(_ndk "${WORK_DIR}-ndk")
file(REMOVE_RECURSE "${WORK_DIR}" "${_ndk}")

set(_command "${CMAKE_COMMAND}" -G Ninja -S "${SOURCE_DIR}" -B "${WORK_DIR}")
set(_preset "")
foreach(_arg IN LISTS ARGS)
  if(_arg MATCHES "^--preset=(.+)$")
    set(_preset "${CMAKE_MATCH_1}")
  else()
    list(APPEND _command "${_arg}")
  endif()
endforeach()
if(_preset)
  file(WRITE "${_ndk}/build/cmake/android.toolchain.cmake" "include(\"${TOOLCHAIN}\")\n")
  list(PREPEND _command "${CMAKE_COMMAND}" -E env "ANDROID_NDK=${_ndk}")
  list(APPEND _command "--preset=${_preset}")
else()
  list(APPEND _command "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()

execute_process(COMMAND ${_command} OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
set(_log "${_out}\n${_err}")
if(EXPECT MATCHES "^refused:(.*)$")
  set(_reason "${CMAKE_MATCH_1}")
  if(_rc EQUAL 0)
    message(FATAL_ERROR "the Android build was configured, but should be refused (${_reason}):\n${_log}")
  endif()
  # The message may be wrapped over lines.
  string(REGEX REPLACE "[ \n]+" " " _flat "${_log}")
  if(NOT _flat MATCHES "${_reason}")
    message(FATAL_ERROR "configure failed, but not with '${_reason}':\n${_log}")
  endif()
elseif(EXPECT STREQUAL "configured")
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "Android configure failed:\n${_log}")
  endif()
  foreach(_desktop_only IN ITEMS platform tests demo host)
    if(EXISTS "${WORK_DIR}/${_desktop_only}")
      message(FATAL_ERROR "an Android build configured the desktop-only folder ${_desktop_only}")
    endif()
  endforeach()
  if(NOT EXISTS "${WORK_DIR}/src")
    message(FATAL_ERROR "an Android build did not configure the library")
  endif()
else()
  message(FATAL_ERROR "unknown EXPECT '${EXPECT}'")
endif()
file(REMOVE_RECURSE "${WORK_DIR}" "${_ndk}")
