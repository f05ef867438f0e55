# The look below the stack pointer after each SM4 export, once per SM4 path of this build
# (consumer_sm4_path_<name>): the plain SM4 exports run on the path VEMO_SM4_PATH names, where
# the CPU offers it. Read by ctest when it reads the tests, through sm4_path_tests.cmake,
# which the build writes beside the consumer program.
include("${VEMO_TESTS_SOURCE_DIR}/sm4_path_list.cmake")
vemo_read_sm4_paths("${VEMO_SM4_RUNNER}" _paths _kinds)
foreach(_path IN LISTS _paths)
  add_test(consumer_sm4_path_${_path} "${VEMO_CONSUMER_SM4_RUNNER}" "--gtest_filter=Sm4/SecretsOnTheStackTest.*")
  set_tests_properties(consumer_sm4_path_${_path} PROPERTIES ENVIRONMENT "VEMO_SM4_PATH=${_path}")
endforeach()
