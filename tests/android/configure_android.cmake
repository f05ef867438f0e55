# Configures the project as an Android build (with the NDK stand-in toolchain) in a fresh
# directory and checks the outcome. Run with cmake -P:
#   SOURCE_DIR, WORK_DIR, TOOLCHAIN   where
#   ARGS         extra -D arguments, separated by |
#   EXPECT       "refused": configure must fail and say why;
#                "configured": configure must succeed and leave out tests, demo and the
#                desktop stand-ins.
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
file(REMOVE_RECURSE "${WORK_DIR}")
