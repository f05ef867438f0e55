# The SM4 paths of this build, as the SM4 test program lists them (vemo_sm4_tests --paths:
# a path's name and "constant-time" or "table"), for the tests that ctest reads per path when
# it reads the tests (the TEST_INCLUDE_FILES of tests/consumer and tests/constant_time):
#
#   vemo_read_sm4_paths(<runner of vemo_sm4_tests> <names variable> <kinds variable>)
#
# On failure the lists are empty and a failing test says why.
function(vemo_read_sm4_paths runner names kinds)
  set(_names "")
  set(_kinds "")
  if(EXISTS "${runner}")
    execute_process(COMMAND "${runner}" --paths OUTPUT_VARIABLE _listed ERROR_VARIABLE _error RESULT_VARIABLE _status)
    string(REGEX MATCHALL "[^\n]+" _lines "${_listed}")
    foreach(_line IN LISTS _lines)
      if(_line MATCHES "^([a-z0-9-]+) (constant-time|table)$")
        list(APPEND _names "${CMAKE_MATCH_1}")
        list(APPEND _kinds "${CMAKE_MATCH_2}")
      endif()
    endforeach()
  endif()
  if(NOT _names)
    string(MAKE_C_IDENTIFIER "${runner}" _id)
    add_test(sm4_paths_not_listed_${_id} "${CMAKE_COMMAND}" -E echo "no SM4 paths from ${runner} --paths")
    set_tests_properties(sm4_paths_not_listed_${_id} PROPERTIES WILL_FAIL TRUE)
  endif()
  set(${names} "${_names}" PARENT_SCOPE)
  set(${kinds} "${_kinds}" PARENT_SCOPE)
endfunction()
