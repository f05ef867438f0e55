# The trace of each SM4 path of this build (constant_time_trace_sm4_<name>), read by ctest when
# it reads the tests, through trace_path_tests.cmake, which the build writes beside the
# probe. A constant-time path must give the same trace for both keys and data, a table path
# a different one (the probe says which of the two each stretch must give, from the path's
# own flag); a path that qemu's CPU does not offer is skipped with a message.
include("${VEMO_TESTS_SOURCE_DIR}/sm4_path_list.cmake")
vemo_read_sm4_paths("${VEMO_SM4_RUNNER}" _paths _kinds)
foreach(_path IN LISTS _paths)
  add_test(constant_time_trace_sm4_${_path} ${VEMO_TRACE_COMMAND} "-DARGS=sm4;${_path}"
           "-DLOG=${VEMO_TRACE_LOG_DIR}/constant_time_trace_sm4_${_path}.log" -P "${VEMO_TRACE_SCRIPT}")
  set_tests_properties(constant_time_trace_sm4_${_path} PROPERTIES SKIP_REGULAR_EXPRESSION "not offered here")
endforeach()
