# The tests of each SM4 path of this build, read by ctest when it reads the tests (through
# sm4_path_tests.cmake, which the build writes beside the SM4 test program), from the list
# the program prints (vemo_sm4_tests --paths: a path's name and whether it is constant-time):
#   sm4_path_<name>              the SM4 tests with that path forced; skipped where the CPU
#                                lacks it
#   sm4_constant_time_<name>     where valgrind checks constant time (VEMO_SM4_MEMCHECK): a
#                                constant-time path gives memcheck nothing to report
#   sm4_table_reads_seen_<name>  ... and a path that reads a table at secret addresses is
#                                reported, which shows that the check sees such reads
if(NOT EXISTS "${VEMO_SM4_TESTS}")
  add_test(sm4_paths_not_built "${VEMO_CMAKE}" -E echo "not built yet: ${VEMO_SM4_TESTS}")
  set_tests_properties(sm4_paths_not_built PROPERTIES WILL_FAIL TRUE)
  return()
endif()
execute_process(COMMAND "${VEMO_SM4_RUNNER}" --paths
                OUTPUT_VARIABLE _listed ERROR_VARIABLE _error RESULT_VARIABLE _status)
string(REGEX MATCHALL "[^\n]+" _lines "${_listed}")
if(NOT _status EQUAL 0 OR NOT _lines)
  add_test(sm4_paths_not_listed "${VEMO_CMAKE}" -E echo "${VEMO_SM4_RUNNER} --paths gave ${_status}: ${_error}")
  set_tests_properties(sm4_paths_not_listed PROPERTIES WILL_FAIL TRUE)
  return()
endif()
foreach(_line IN LISTS _lines)
  if(NOT _line MATCHES "^([a-z0-9-]+) (constant-time|table)$")
    continue()
  endif()
  set(_path "${CMAKE_MATCH_1}")
  set(_kind "${CMAKE_MATCH_2}")
  add_test(sm4_path_${_path} "${VEMO_SM4_RUNNER}")
  set_tests_properties(sm4_path_${_path} PROPERTIES ENVIRONMENT "VEMO_SM4_PATH=${_path}" SKIP_RETURN_CODE 77)
  if(VEMO_SM4_MEMCHECK AND _kind STREQUAL "constant-time")
    add_test(sm4_constant_time_${_path} ${VEMO_SM4_MEMCHECK} ${_path})
    set_tests_properties(sm4_constant_time_${_path} PROPERTIES SKIP_RETURN_CODE 77)
  elseif(VEMO_SM4_MEMCHECK)
    add_test(sm4_table_reads_seen_${_path} ${VEMO_SM4_MEMCHECK} ${_path})
    set_tests_properties(sm4_table_reads_seen_${_path} PROPERTIES
      PASS_REGULAR_EXPRESSION "Use of uninitialised value of size 8")
  endif()
endforeach()
